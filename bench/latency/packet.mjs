// Time from a virtual pad change to the InputPacket that carries it arriving at the stand-in match
// server, in one run for two pages side by side:
//   - the test build of the program: an SDL virtual pad, the "gamepads" thread, the "pads" event,
//     the page's pad tick on that event;
//   - the page in headless Chromium (served from a loopback server) reading the browser's Gamepad
//     API, supplied by the benchmark, through its 8 ms tick.
// Each drives a station of its own in a driver-view session; their changes take turns, a little
// over 100 ms apart. The server stamps every packet's arrival (timed_server.py).
//
//   node bench/latency/packet.mjs [--changes N] [--json]
//
// The program is $ZEPHRIK_STATION_TESTPADS, else build/src/sdl/zephrik-station-testpads.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../tests/js/browser.js';
import { serveDir } from '../../tests/js/http.js';
import { gamepad, openPage, setPads } from '../../tests/js/page.js';
import { startStandIn } from '../../tests/js/stand_in_server.js';
import { driveStation } from '../../tests/js/station_flow.js';
import { monoMs, startPadsApp } from '../../tests/js/testpads.js';
import { options, pause, printTable, sameValue, sleep, summary, valueFor } from './stats.mjs';

const { changes, json } = options('packet.mjs');

const here = path.dirname(fileURLToPath(import.meta.url));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-latency-'));
const arrivalsFile = path.join(work, 'arrivals.txt');
const user = (username) => ({ username, display_name: username, password: crypto.randomBytes(9).toString('base64url') });
const driver = user('program');
const browserDriver = user('browser');

const ended = [];
try {
  const server = await startStandIn({
    users: [driver, browserDriver],
    script: path.join(here, 'timed_server.py'),
    env: { ZDS_ARRIVALS: arrivalsFile },
  });
  ended.push(() => server.close());

  // The program drives Red1 with virtual pad 0.
  const app = await startPadsApp();
  ended.push(() => app.stop());
  await app.pads.attach(0);
  await driveStation(app.page, { url: server.url, user: driver, station: 'Red1', bind: () => app.pads.press(0, 'start'), padName: 'Xbox Controller' });

  // The browser drives Red2 with Gamepad API pad 0.
  const site = await serveDir();
  ended.push(() => site.close());
  const browser = await launchBrowser();
  ended.push(() => browser.close());
  const { page } = await openPage(browser, site.url, { doubles: ['gamepads'] });
  const pressStart = async () => {
    await setPads(page, [gamepad({ index: 0, pressed: [9] })]);
    await sleep(300);
    await setPads(page, [gamepad({ index: 0 })]);
  };
  await driveStation(page, { url: server.url, user: browserDriver, station: 'Red2', bind: pressStart, padName: 'Test pad 0' });

  const sides = {
    program: { station: 'Red1', samples: [], change: (v) => app.pads.axis(0, 'lx', v) },
    browser: { station: 'Red2', samples: [], change: (v) => setPads(page, [gamepad({ index: 0, axes: [v, 0, 0, 0] })]) },
  };
  for (let k = 0; k < changes; k += 1) {
    for (const side of Object.values(sides)) {
      await pause();
      const value = valueFor(k);
      const sentAt = monoMs();
      await side.change(value);
      side.samples.push({ value, sentAt });
    }
  }
  await pause();

  // The first packet of each side's station after each change that carries it.
  const arrivals = fs.readFileSync(arrivalsFile, 'utf8').trim().split('\n').map((line) => {
    const [ns, station, hex] = line.split(' ');
    const packet = Buffer.from(hex, 'hex');
    return { at: Number(BigInt(ns)) / 1e6, station, lx: packet.readInt16LE(8) / 32767 };
  });
  const result = {};
  for (const [name, side] of Object.entries(sides)) {
    const mine = arrivals.filter((a) => a.station === side.station);
    const latencies = [];
    for (const s of side.samples) {
      const a = mine.find((p) => p.at > s.sentAt && sameValue(p.lx, s.value));
      if (a) latencies.push(a.at - s.sentAt);
    }
    result[name] = { latencies, missed: side.samples.length - latencies.length, packets: mine.length };
  }

  if (json) {
    console.log(JSON.stringify(Object.fromEntries(Object.entries(result).map(([k, r]) => [k, { ...summary(r.latencies), missed: r.missed, packets: r.packets }]))));
  } else {
    printTable(`virtual pad change -> its InputPacket at the stand-in server (${changes} changes each)`, [
      [`program, "pads" event (${result.program.missed} not seen)`, result.program.latencies],
      [`Chromium, 8 ms tick (${result.browser.missed} not seen)`, result.browser.latencies],
    ]);
  }
} finally {
  for (const end of ended.reverse()) await end().catch(() => {});
  fs.rmSync(work, { recursive: true, force: true });
}
