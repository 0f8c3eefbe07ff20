// "pads" events in the page of the test build, with SDL virtual pads attached, moved and unplugged
// through the build's pad driver: the list and its records, its order by slot, the resend of an
// unchanged list about every 100 ms, and a change on the very next pass rather than at a resend.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { monoMs, pageClockOffset, recordPads, startPadsApp } from '../js/testpads.js';
import { sleep } from '../js/page.js';

const PAD_KEYS = ['id', 'name', 'lx', 'ly', 'rx', 'ry', 'lt', 'rt', 'buttons', 'start_pressed'];
const near = (a, b) => Math.abs(a - b) < 0.001;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const gaps = (events) => events.slice(1).map((e, i) => e.at - events[i].at);

describe('"pads" events from virtual pads', () => {
  let app;
  let log;
  before(async () => {
    app = await startPadsApp();
    log = await recordPads(app.page);
  });
  after(async () => { await app?.stop(); });

  test('with no pad, an empty list comes about every 100 ms', async () => {
    // The lists of a 1.3 s window of the page's clock, all in once one has come after it. Times are
    // taken where the page receives the events, so one delivered late under load comes close to the
    // next: the count and the median of the gaps tell the pace, a single gap does not.
    const from = await log.count();
    const start = await app.page.evaluate(() => performance.now());
    const end = start + 1300;
    const { index } = await log.waitFor((e) => e.at > end, { from, timeout: 10000 });
    const seen = (await log.all(from)).slice(0, index - from).filter((e) => e.at > start);
    assert.ok(seen.length >= 9 && seen.length <= 14, `${seen.length} events in 1.3 s`);
    for (const e of seen) assert.deepEqual(e.payload, []);
    const g = gaps(seen);
    assert.ok(median(g) > 100 && median(g) < 130, `median gap ${median(g)} of gaps ${g.map(Math.round)}`);
  });

  test('pads take the lowest free slot, and the list comes in slot order whatever the order of plugging', async () => {
    // Pads 10, 11, 12 get slots 0, 1, 2; 11 goes; 13 then takes slot 1. Their left sticks tell them apart.
    for (const [n, lx] of [[10, 0.3], [11, 0.45], [12, 0.9]]) {
      await app.pads.attach(n);
      await app.pads.axis(n, 'lx', lx);
    }
    await app.pads.detach(11);
    await app.pads.attach(13);
    const { sentAt } = await app.pads.axis(13, 'lx', 0.6);
    const { payload } = await log.waitFor((e) => e.payload.length === 3 && near(e.payload[1].lx, 0.6));
    assert.deepEqual(payload.map((p) => p.id), [0, 1, 2]);
    assert.deepEqual(payload.map((p) => Math.round(p.lx * 100) / 100), [0.3, 0.6, 0.9]);
    for (const p of payload) {
      assert.deepEqual(Object.keys(p), PAD_KEYS);
      assert.equal(p.name, 'Xbox Controller');
      assert.deepEqual([p.ly, p.rx, p.ry, p.lt, p.rt, p.buttons, p.start_pressed], [0, 0, 0, 0, 0, 0, false]);
    }
    // The page's own listener holds the same list.
    await app.page.waitForFunction(() => nativePads.length === 3 && nativePads[1].lx > 0.59, { timeout: 2000 });
    assert.ok(monoMs() - sentAt < 5000);
  });

  test('buttons, sticks and triggers arrive with their bits and senses', async () => {
    const cases = [
      { cmd: 'button 12 start 1', want: { buttons: 128, start_pressed: true } },
      { cmd: 'button 12 a 1', want: { buttons: 129, start_pressed: true } },
      { cmd: 'button 12 start 0', want: { buttons: 1, start_pressed: false } },
      { cmd: 'button 12 a 0', want: { buttons: 0, start_pressed: false } },
      { cmd: 'button 12 dpright 1', want: { buttons: 16384 } },
      { cmd: 'button 12 dpright 0', want: { buttons: 0 } },
      { cmd: 'axis 12 ly 1', want: { ly: 1 } },
      { cmd: 'axis 12 ry -1', want: { ry: -1 } },
      { cmd: 'axis 12 rt 1', want: { rt: 1 } },
    ];
    for (const { cmd, want } of cases) {
      const from = await log.count();
      await app.pads.run(cmd);
      const { payload } = await log.waitFor((e) => Object.entries(want).every(([k, v]) => e.payload[2]?.[k] === v), { from })
        .catch(() => { throw new Error(`"${cmd}" did not show as ${JSON.stringify(want)}`); });
      assert.equal(payload[2].start_pressed, (payload[2].buttons & 128) !== 0, cmd);
    }
  });

  test('a change arrives on the next pass, and the unchanged list again about 100 ms after it', async () => {
    const clock = await pageClockOffset(app.page);
    const latencies = [];
    for (let i = 0; i < 12; i += 1) {
      await sleep(30 + Math.random() * 100); // a different phase of the loop each time
      const value = i % 2 ? 0.8 : -0.8;
      const from = await log.count();
      const { sentAt } = await app.pads.axis(10, 'rx', value);
      const change = await log.waitFor((e) => near(e.payload[0].rx, value), { from });
      latencies.push(change.at - clock.offset - sentAt);
      // Nothing changes now: the next event is the same list, a resend more than 100 ms later.
      // Times are taken where the page receives the events, so a change delivered late under load
      // narrows the gap; the bound still tells a resend from an emission on the next pass (8 ms).
      const next = await log.waitFor(() => true, { from: change.index + 1 });
      assert.deepEqual(next.payload, change.payload);
      assert.ok(next.at - change.at > 50 && next.at - change.at < 160, `resend ${next.at - change.at} ms after the change`);
    }
    // A command runs between two passes; the pass after it emits. A change left to the 100 ms
    // resend would take 50 ms on average and up to more than 100.
    assert.ok(median(latencies) < 30, `median ${median(latencies)} ms (clock error ${clock.error} ms): ${latencies.map(Math.round)}`);
    assert.ok(Math.max(...latencies) < 80, `latencies ${latencies.map(Math.round)}`);
  });

  test('an unplugged pad leaves the list on the next pass; its slot is given again', async () => {
    let from = await log.count();
    await app.pads.detach(10);
    let { payload } = await log.waitFor((e) => e.payload.length === 2, { from, timeout: 1000 });
    assert.deepEqual(payload.map((p) => p.id), [1, 2]);
    from = await log.count();
    await app.pads.attach(14);
    ({ payload } = await log.waitFor((e) => e.payload.length === 3, { from, timeout: 1000 }));
    assert.deepEqual(payload.map((p) => [p.id, p.lx]), [[0, 0], [1, payload[1].lx], [2, payload[2].lx]]);
    for (const n of [12, 13, 14]) await app.pads.detach(n);
    await log.waitFor((e) => e.payload.length === 0, { from: await log.count(), timeout: 1000 });
    assert.equal(await app.page.$eval('#padsum', (e) => e.textContent), '0 gamepads (native)');
  });
});
