// Time from a virtual pad change to the InputPacket that carries it arriving at the stand-in match
// server, in one run for two pages side by side:
//   - the test build of the program: an SDL virtual pad, the "gamepads" thread, the "pads" event,
//     the page's pad tick on that event;
//   - the page in headless Chromium (served from a loopback server) reading the browser's Gamepad
//     API, supplied by the benchmark, through its 8 ms tick.
// Each drives a station of its own in a driver-view session; their changes take turns, a little
// over 100 ms apart. The server stamps every packet's arrival (timed_server.py), and each page
// the moment it sends one, which splits the time at the page's send.
//
//   node bench/latency/packet.mjs [--changes N] [--json]
//
// The program is $ZEPHRIK_STATION_TESTPADS, else build/src/sdl/zephrik-station-testpads.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../tests/js/browser.js';
import { serveDir } from '../../tests/js/http.js';
import { gamepad, openPage, setPads, sleep } from '../../tests/js/page.js';
import { startStandIn, testUser } from '../../tests/js/stand_in_server.js';
import { driveStation } from '../../tests/js/station_flow.js';
import { monoMs, pageClockOffset, startPadsApp } from '../../tests/js/testpads.js';
import { options, pause, printTable, sameValue, summary, valueFor } from './stats.mjs';

const { changes, json } = options('packet.mjs');

const here = path.dirname(fileURLToPath(import.meta.url));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-latency-'));
const arrivalsFile = path.join(work, 'arrivals.txt');
const driver = testUser('program');
const browserDriver = testUser('browser');

// Every packet that the page sends on "input": [performance.now(), lx as encoded].
const recordSends = (page) => page.evaluate(() => {
  window.__inputSends = [];
  const send = RTCDataChannel.prototype.send;
  RTCDataChannel.prototype.send = function (data) {
    if (this.label === 'input' && data instanceof ArrayBuffer) window.__inputSends.push([performance.now(), new DataView(data).getInt16(8, true)]);
    return send.call(this, data);
  };
});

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
    program: { page: app.page, station: 'Red1', samples: [], change: (v) => app.pads.axis(0, 'lx', v) },
    browser: { page, station: 'Red2', samples: [], change: (v) => setPads(page, [gamepad({ index: 0, axes: [v, 0, 0, 0] })]) },
  };
  for (const side of Object.values(sides)) {
    await recordSends(side.page);
    side.clock = [await pageClockOffset(side.page)];
  }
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

  const arrivals = fs.readFileSync(arrivalsFile, 'utf8').trim().split('\n').map((line) => {
    const [ns, station, hex] = line.split(' ');
    return { at: Number(BigInt(ns)) / 1e6, station, lx: Buffer.from(hex, 'hex').readInt16LE(8) / 32767 };
  });
  // For each change: the first packet that the page sent with it, and its arrival at the server.
  const result = {};
  for (const [name, side] of Object.entries(sides)) {
    side.clock.push(await pageClockOffset(side.page));
    const offset = (side.clock[0].offset + side.clock[1].offset) / 2;
    const sends = (await side.page.evaluate(() => window.__inputSends)).map(([at, lx]) => ({ at: at - offset, lx: lx / 32767 }));
    const mine = arrivals.filter((a) => a.station === side.station);
    const r = { total: [], toSend: [], transport: [], missed: 0, packets: mine.length, clock: side.clock };
    for (const s of side.samples) {
      const sent = sends.find((p) => p.at > s.sentAt && sameValue(p.lx, s.value));
      const arrived = mine.find((p) => p.at > s.sentAt && sameValue(p.lx, s.value));
      if (!sent || !arrived) { r.missed += 1; continue; }
      r.total.push(arrived.at - s.sentAt);
      r.toSend.push(sent.at - s.sentAt);
      r.transport.push(arrived.at - sent.at);
    }
    result[name] = r;
  }

  if (json) {
    const out = {};
    for (const [name, r] of Object.entries(result)) {
      out[name] = { total: summary(r.total), toSend: summary(r.toSend), transport: summary(r.transport), missed: r.missed, packets: r.packets, clock: r.clock };
    }
    console.log(JSON.stringify(out));
  } else {
    const { program, browser: chromium } = result;
    printTable(`virtual pad change -> its InputPacket at the stand-in server (${changes} changes each; `
      + `not seen: program ${program.missed}, Chromium ${chromium.missed})`, [
      ['program ("pads" event): change -> server', program.total],
      ['  change -> the page sends', program.toSend],
      ['  the page sends -> server', program.transport],
      ['Chromium (8 ms tick): change -> server', chromium.total],
      ['  change -> the page sends', chromium.toSend],
      ['  the page sends -> server', chromium.transport],
    ]);
    const error = Math.max(...[...program.clock, ...chromium.clock].map((c) => c.error));
    console.log(`  page clocks to the monotonic clock: within ${error.toFixed(2)} ms`);
  }
} finally {
  for (const end of ended.reverse()) await end().catch(() => {});
  fs.rmSync(work, { recursive: true, force: true });
}
