// The pieces of a change-to-packet measurement, shared by packet.mjs and the driver-view
// benchmark: the stand-in server that stamps every packet's arrival, a station driven by the
// program's virtual pad or by a page's Gamepad API, and the measurement itself.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gamepad, setPads, sleep } from '../../tests/js/page.js';
import { startStandIn, testUser } from '../../tests/js/stand_in_server.js';
import { driveStation } from '../../tests/js/station_flow.js';
import { monoMs, pageClockOffset, startPadsApp } from '../../tests/js/testpads.js';
import { pause, sameValue, valueFor } from './stats.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// The stand-in server (timed_server.py) with a user per name in `names`: { url, users: { name:
// user }, arrivals(), close() }; arrivals() reads every packet so far as { at (monotonic ms),
// station, lx (-1..1) }.
export async function startTimedServer(names) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-latency-'));
  const arrivalsFile = path.join(work, 'arrivals.txt');
  const users = Object.fromEntries(names.map((n) => [n, testUser(n)]));
  const server = await startStandIn({
    users: Object.values(users),
    script: path.join(here, 'timed_server.py'),
    env: { ZDS_ARRIVALS: arrivalsFile },
  });
  return {
    url: server.url,
    users,
    arrivals: () => fs.readFileSync(arrivalsFile, 'utf8').trim().split('\n').map((line) => {
      const [ns, station, hex] = line.split(' ');
      return { at: Number(BigInt(ns)) / 1e6, station, lx: Buffer.from(hex, 'hex').readInt16LE(8) / 32767 };
    }),
    async close() {
      await server.close();
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}

// Runs `body(later)`; the functions handed to later() run once it ends, the last one first
// (stopping what the body started).
export async function withEnds(body) {
  const ended = [];
  try {
    return await body((end) => ended.push(end));
  } finally {
    for (const end of ended.reverse()) await end().catch(() => {});
  }
}

// Starts the test build of the program (startPadsApp(); later() gets its stop), which drives
// `station` as the server's user "program" with virtual pad 0 in a driver-view session; resolves
// to the side that measure() takes, with the program's pid.
export async function startProgramSide(server, station, later) {
  const app = await startPadsApp();
  later(() => app.stop());
  await app.pads.attach(0);
  const user = server.users.program;
  await driveStation(app.page, { url: server.url, user, station, bind: () => app.pads.press(0, 'start'), padName: 'Xbox Controller' });
  return { page: app.page, station, pid: app.pid, change: (v) => app.pads.axis(0, 'lx', v) };
}

// A page with the "gamepads" double drives `station` with Gamepad API pad 0.
export async function pageSide(page, server, user, station) {
  const bind = async () => {
    await setPads(page, [gamepad({ index: 0, pressed: [9] })]);
    await sleep(300);
    await setPads(page, [gamepad({ index: 0 })]);
  };
  await driveStation(page, { url: server.url, user, station, bind, padName: 'Test pad 0' });
  return { page, station, change: (v) => setPads(page, [gamepad({ index: 0, axes: [v, 0, 0, 0] })]) };
}

// Every packet that the page sends on "input": [performance.now(), lx as encoded].
const recordSends = (page) => page.evaluate(() => {
  window.__inputSends = [];
  const send = RTCDataChannel.prototype.send;
  RTCDataChannel.prototype.send = function (data) {
    if (this.label === 'input' && data instanceof ArrayBuffer) window.__inputSends.push([performance.now(), new DataView(data).getInt16(8, true)]);
    return send.call(this, data);
  };
});

// `changes` left-stick changes on every side in turn, a little over 100 ms apart. Resolves to
// { name: { total, toSend, transport, missed, packets, clock } }: per change, the ms from the
// change to its first packet's arrival at the server, to the page's send of it, and from that
// send to the arrival.
export async function measure(server, sides, changes) {
  for (const side of Object.values(sides)) {
    side.samples = [];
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

  const arrivals = server.arrivals();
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
  return result;
}
