// Time from a virtual pad change to the "pads" event that carries it arriving in the page, in the
// test build of the program with four SDL virtual pads attached. One pad's left stick changes at
// a time, a little over 100 ms apart, at a different phase of the polling loop each time.
//
//   node bench/latency/pads_event.mjs [--changes N] [--json]
//
// The program is $ZEPHRIK_STATION_TESTPADS, else build/src/zephrik-station-testpads.
import { pageClockOffset, recordPads, startPadsApp } from '../../tests/js/testpads.js';
import { options, pause, printTable, sameValue, summary, valueFor } from './stats.mjs';

const { changes, json } = options('pads_event.mjs');

const PADS = 4;
const app = await startPadsApp();
try {
  for (let n = 0; n < PADS; n += 1) await app.pads.attach(n);
  const log = await recordPads(app.page);
  await log.waitFor((e) => e.payload.length === PADS);
  const clockBefore = await pageClockOffset(app.page);

  // Pad k % 4 moves to the k-th value of its own sequence.
  const samples = [];
  for (let k = 0; k < changes; k += 1) {
    const pad = k % PADS;
    const value = valueFor(Math.floor(k / PADS) + pad);
    await pause();
    const { sentAt, answeredAt } = await app.pads.axis(pad, 'lx', value);
    samples.push({ pad, value, sentAt, answeredAt });
  }
  await pause();
  const clockAfter = await pageClockOffset(app.page);
  const offset = (clockBefore.offset + clockAfter.offset) / 2;

  // The first event after each change that carries it.
  const events = (await log.all()).map((e) => ({ ...e, mono: e.at - offset }));
  const fromWrite = [];
  const fromRun = [];
  let missed = 0;
  for (const s of samples) {
    const e = events.find((ev) => ev.mono > s.sentAt && sameValue(ev.payload[s.pad]?.lx, s.value));
    if (!e) { missed += 1; continue; }
    fromWrite.push(e.mono - s.sentAt);
    fromRun.push(e.mono - s.answeredAt);
  }

  const clockNote = `page clock to monotonic clock: within ${Math.max(clockBefore.error, clockAfter.error).toFixed(2)} ms, `
    + `drift ${(clockAfter.offset - clockBefore.offset).toFixed(2)} ms over the run`;
  if (json) {
    console.log(JSON.stringify({ changes, missed, fromWrite: summary(fromWrite), fromAnswer: summary(fromRun), clock: { before: clockBefore, after: clockAfter } }));
  } else {
    printTable(`virtual pad change -> "pads" event in the page (${PADS} pads; ${changes} changes, ${missed} not seen)`, [
      ['from the command\'s write', fromWrite],
      ['from the driver\'s answer', fromRun],
    ]);
    console.log(`  ${clockNote}`);
  }
} finally {
  await app.stop();
}
