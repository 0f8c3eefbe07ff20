// "pads" events from the "gamepads" thread reach the page's listeners, live: about every 100 ms
// even with no pad connected, and nothing emitted before a listener registered reaches it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from '../js/app_harness.js';

const PAD_KEYS = ['id', 'name', 'lx', 'ly', 'rx', 'ry', 'lt', 'rt', 'buttons', 'start_pressed'];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

describe('"pads" events', () => {
  let app;
  // first: a listener from the start; later: one registered a second afterwards.
  let seen;
  before(async () => {
    app = await startApp();
    seen = await app.page.evaluate(async () => {
      const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
      const first = [];
      const later = [];
      const stopFirst = await __BRIDGE__.event.listen('pads', (e) => first.push({ at: performance.now(), payload: e.payload }));
      await sleep(1200);
      const laterCalled = performance.now();
      const stopLater = await __BRIDGE__.event.listen('pads', () => later.push({ at: performance.now() }));
      const laterListening = performance.now();
      await sleep(1200);
      const laterStopped = performance.now();
      await stopLater();
      await stopFirst();
      return { first, later, laterCalled, laterListening, laterStopped };
    });
  });
  after(async () => { await app?.stop(); });

  test('carry a JSON array of pad records', () => {
    assert.ok(seen.first.length > 0, 'no "pads" event arrived');
    for (const { payload } of seen.first) {
      assert.ok(Array.isArray(payload), JSON.stringify(payload));
      for (const pad of payload) assert.deepEqual(Object.keys(pad), PAD_KEYS);
    }
  });

  test('come about every 100 ms when nothing changes', () => {
    const unchanged = seen.first.every(({ payload }) => JSON.stringify(payload) === JSON.stringify(seen.first[0].payload));
    assert.ok(unchanged, 'the pads changed during the test (is a gamepad connected?)');
    const gaps = seen.first.slice(1).map((e, i) => e.at - seen.first[i].at);
    assert.ok(seen.first.length >= 12 && seen.first.length <= 40, `${seen.first.length} events in 2.4 s`);
    const m = median(gaps);
    assert.ok(m >= 90 && m <= 200, `median gap ${m.toFixed(1)} ms`);
  });

  test('reach a later listener only from its registration on, one by one with the earlier listener', () => {
    // Every event of the later listener is an emission that the first listener got at the same time,
    // after the later listener asked to listen; none is a replay of an earlier emission.
    const unmatched = seen.first.filter((e) => e.at >= seen.laterCalled);
    for (const e of seen.later) {
      const i = unmatched.findIndex((f) => Math.abs(f.at - e.at) <= 25);
      assert.ok(i >= 0, `an event of the later listener at ${e.at.toFixed(1)} ms matches no live emission`);
      unmatched.splice(i, 1);
    }
    // And it misses none of the emissions made while it was listening.
    const live = seen.first.filter((e) => e.at > seen.laterListening + 25 && e.at < seen.laterStopped - 25);
    assert.ok(seen.later.length >= live.length, `${seen.later.length} events for ${live.length} emissions`);
  });
});
