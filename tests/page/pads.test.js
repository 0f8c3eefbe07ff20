'use strict';
// Gamepads: the browser's pads as PadState records, binding by START, the labels and the count,
// the InputPacket bytes, and the native source through the bridge.
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { openPage, text, waitText, gamepad, setPads } = require('../js/page.js');
const { VERSION } = require('../js/version.js');
const { useBrowser } = require('./fixtures.js');

const env = useBrowser();
const withPads = { doubles: ['gamepads'] };
const START = 9;

const boundIds = (page) => page.evaluate(() => [...bound]);
// Waits until two more binding evaluations (8 ms tick or 250 ms timer) have run, so that the
// latest pads have been seen.
const settle = (page) => page.evaluate(() => new Promise((resolve) => {
  const real = updateBinding;
  let runs = 0;
  updateBinding = (pads) => {
    real(pads);
    runs += 1;
    if (runs === 2) { updateBinding = real; resolve(); }
  };
}));
const labels = (page) => page.evaluate(() => ['#p1', '#lp1', '#p2', '#lp2'].map((s) => {
  const e = document.querySelector(s);
  return `${e.className}|${e.textContent}`;
}));

describe('browser pads', { concurrency: true }, () => {
  test('each standard button sets its own mask bit', async () => {
    const { page, close } = await openPage(env.browser, env.base, withPads);
    const masks = await page.evaluate(() => {
      const out = {};
      for (let i = 0; i < 18; i += 1) {
        const buttons = Array.from({ length: 18 }, (_, j) => ({ pressed: j === i, value: j === i ? 1 : 0 }));
        window.__pads = [{ index: 0, id: 'p', axes: [0, 0, 0, 0], buttons }];
        out[i] = browserPads()[0].buttons;
      }
      return out;
    });
    assert.deepEqual(masks, {
      0: 1, 1: 2, 2: 4, 3: 8, 4: 16, 5: 32, 6: 0, 7: 0, 8: 64, 9: 128,
      10: 512, 11: 1024, 12: 2048, 13: 4096, 14: 8192, 15: 16384, 16: 256, 17: 0,
    });
    await close();
  });

  test('axes, triggers and START become a PadState in field order', async () => {
    const { page, close } = await openPage(env.browser, env.base, withPads);
    const pads = await page.evaluate((list) => { window.__pads = list; return browserPads(); }, [
      null,
      gamepad({ index: 1, id: 'Pad One', axes: [0.5, 0.25, -1, 1], pressed: [0, START, 6], values: { 6: 0.3, 7: 0.9 } }),
      { index: 3, id: 'Bare', axes: [NaN, 'x'], buttons: [{ pressed: true }, null, null, null, null, null, { value: 'half' }] },
    ]);
    assert.deepEqual(pads.map((p) => Object.keys(p)), Array(2).fill(['id', 'name', 'lx', 'ly', 'rx', 'ry', 'lt', 'rt', 'buttons', 'start_pressed']));
    assert.deepEqual(pads, [
      { id: 1, name: 'Pad One', lx: 0.5, ly: -0.25, rx: -1, ry: -1, lt: 0.3, rt: 0.9, buttons: 129, start_pressed: true },
      { id: 3, name: 'Bare', lx: 0, ly: 0, rx: 0, ry: 0, lt: 0, rt: 0, buttons: 1, start_pressed: false },
    ]);
    assert.deepEqual(await page.evaluate(() => {
      Object.defineProperty(Navigator.prototype, 'getGamepads', { configurable: true, value: undefined });
      return browserPads();
    }), []);
    await close();
  });
});

describe('binding by START', { concurrency: true }, () => {
  test('a START held on arrival binds once; a second pad takes gamepad2; a third changes nothing', async () => {
    const { page, close } = await openPage(env.browser, env.base, withPads);
    await settle(page);
    assert.deepEqual(await labels(page), ['pad|gamepad1: press START', 'pad|gamepad1: press START', 'pad|gamepad2: press START', 'pad|gamepad2: press START']);
    assert.equal(await text(page, '#padsum'), '0 gamepads (browser)');

    await setPads(page, [gamepad({ index: 0, id: 'Held', pressed: [START] })]);
    await settle(page);
    assert.deepEqual(await boundIds(page), [0, null]);
    assert.equal(await text(page, '#padsum'), '1 gamepad (browser)');

    await setPads(page, [gamepad({ index: 0, id: 'Held' }), gamepad({ index: 1, id: 'Other' })]);
    await settle(page);
    await setPads(page, [gamepad({ index: 0, id: 'Held', pressed: [START] }), gamepad({ index: 1, id: 'Other', pressed: [START] })]);
    await settle(page);
    assert.deepEqual(await boundIds(page), [0, 1]);

    await setPads(page, [gamepad({ index: 0, id: 'Held' }), gamepad({ index: 1, id: 'Other' }), gamepad({ index: 2, id: 'Third', pressed: [START] })]);
    await settle(page);
    await setPads(page, [gamepad({ index: 1, id: 'Other', pressed: [START] }), gamepad({ index: 0, id: 'Held', pressed: [START] }), gamepad({ index: 2, id: 'Third' })]);
    await settle(page);
    assert.deepEqual(await boundIds(page), [0, 1]);
    assert.equal(await text(page, '#padsum'), '3 gamepads (browser)');
    assert.deepEqual(await labels(page), ['pad on|gamepad1: Held', 'pad on|gamepad1: Held', 'pad on|gamepad2: Other', 'pad on|gamepad2: Other']);
    await close();
  });

  test('two new STARTs in one evaluation bind in list order', async () => {
    const { page, close } = await openPage(env.browser, env.base, withPads);
    const result = await page.evaluate(() => {
      const pad = (id, down) => ({ id, name: `n${id}`, lx: 0, ly: 0, rx: 0, ry: 0, lt: 0, rt: 0, buttons: down ? 128 : 0, start_pressed: down });
      updateBinding([pad(3, true), pad(1, true)]);
      return [...bound];
    });
    assert.deepEqual(result, [3, 1]);
    await close();
  });

  test('a START counts only when the previous evaluation saw it up', async () => {
    const { page, close } = await openPage(env.browser, env.base, withPads);
    const result = await page.evaluate(() => {
      window.__pads = [];
      const pad = (id, down) => ({ id, name: `n${id}`, buttons: 0, start_pressed: down });
      const seen = [];
      updateBinding([pad(5, false)]);
      updateBinding([pad(5, true), pad(6, false)]);  // 5 binds
      seen.push([...bound]);
      updateBinding([pad(6, true)]);                  // 6 binds
      seen.push([...bound]);
      return [seen, [...lastStart.entries()]];
    });
    assert.deepEqual(result, [[[5, null], [5, 6]], [[5, true], [6, true]]]);
    await close();
  });

  test('a pad that disappears reads disconnected and whatever returns under its id is bound again', async () => {
    const { page, close } = await openPage(env.browser, env.base, withPads);
    const longName = 'A very long gamepad name that goes on \u{1F3AE}';
    await setPads(page, [gamepad({ index: 0, id: 'First' }), gamepad({ index: 1, id: longName, pressed: [START] })]);
    await settle(page);
    await setPads(page, [gamepad({ index: 0, id: 'First', pressed: [START] }), gamepad({ index: 1, id: longName })]);
    await settle(page);
    assert.deepEqual(await boundIds(page), [1, 0]);
    assert.deepEqual(await labels(page), [
      `pad on|gamepad1: ${longName.slice(0, 26)}`, `pad on|gamepad1: ${longName.slice(0, 26)}`,
      'pad on|gamepad2: First', 'pad on|gamepad2: First',
    ]);

    await setPads(page, [null, gamepad({ index: 0, id: 'First' })]);
    await settle(page);
    assert.deepEqual(await labels(page), ['pad wait|gamepad1: disconnected', 'pad wait|gamepad1: disconnected', 'pad on|gamepad2: First', 'pad on|gamepad2: First']);
    assert.equal(await text(page, '#padsum'), '1 gamepad (browser)');

    await setPads(page, [gamepad({ index: 0, id: 'First' }), gamepad({ index: 1, id: 'Xbox Controller' })]);
    await settle(page);
    assert.deepEqual(await boundIds(page), [1, 0]);
    assert.deepEqual((await labels(page)).slice(0, 2), ['pad on|gamepad1: Xbox Controller', 'pad on|gamepad1: Xbox Controller']);
    assert.equal(await text(page, '#padsum'), '2 gamepads (browser)');
    await close();
  });

  test('without a session the ticks bind and label but build no packet', async () => {
    const { page, close } = await openPage(env.browser, env.base, withPads);
    await setPads(page, [gamepad({ index: 0, pressed: [START] }), gamepad({ index: 1, pressed: [START] })]);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => [[...bound], seq]), [[0, 1], 0]);
    await close();
  });
});

describe('input packets', { concurrency: true }, () => {
  test('a packet for fixed inputs has these bytes', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    const [hex, after] = await page.evaluate(() => {
      const now = performance.now;
      performance.now = () => 1000.7;
      seq = 5;
      const buf = packet(1, { lx: 0.5, ly: -0.5, rx: 1.2, ry: null, lt: 0.25, rt: 0, buttons: 129 });
      performance.now = now;
      return [[...new Uint8Array(buf)].map((b) => b.toString(16).padStart(2, '0')).join(' '), seq];
    });
    assert.equal(hex, 'b2 01 05 00 e8 03 00 00 00 40 01 c0 ff 7f 00 00 00 20 00 00 81 00');
    assert.equal(after, 6);
    await close();
  });

  test('axis values are clamped, scaled and rounded half up; counters wrap', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    const values = [1, -1, 1.2, -7, 0.5, -0.5, 0.25, null, undefined, NaN, '0.5', 16383.5 / 32767, -16383.5 / 32767];
    const encoded = await page.evaluate((vals) => vals.map((v) => new DataView(packet(2, { lx: v })).getInt16(8, true)), values);
    assert.deepEqual(encoded, [32767, -32767, 32767, -32767, 16384, -16383, 8192, 0, 0, 0, 0, 16384, -16383]);

    const fields = await page.evaluate(() => {
      const now = performance.now;
      performance.now = () => 2 ** 32 + 7.9;
      seq = 65535;
      const dv = [packet(2, { buttons: 0x1ff81 }), packet(1, {})].map((b) => new DataView(b));
      performance.now = now;
      return dv.map((d) => [d.byteLength, d.getUint8(1), d.getUint16(2, true), d.getUint32(4, true), d.getUint16(20, true)]);
    });
    assert.deepEqual(fields, [[22, 2, 65535, 7, 0xff81], [22, 1, 0, 7, 0]]);
    await close();
  });
});

describe('native pads', { concurrency: true }, () => {
  test('"pads" events replace the list and run a tick; the browser pads are not read', async () => {
    const { page, close } = await openPage(env.browser, env.base, { bridge: VERSION, doubles: ['gamepads'] });
    await setPads(page, [gamepad({ index: 0, pressed: [START] })]);
    await waitText(page, '#padsum', '0 gamepads (native)');
    assert.deepEqual(await page.evaluate(() => window.__bridgeCalls.filter((c) => c.listen).map((c) => c.listen)), ['pads', 'pads_error']);

    const pad = (id, down, name = 'Xbox Controller') => ({ id, name, lx: 0, ly: 0, rx: 0, ry: 0, lt: 0, rt: null, buttons: down ? 128 : 0, start_pressed: down });
    await page.evaluate((list) => window.__emit('pads', list), [pad(2, true)]);
    assert.deepEqual(await page.evaluate(() => [[...bound], document.querySelector('#padsum').textContent, document.querySelector('#p1').textContent]),
      [[2, null], '1 gamepad (native)', 'gamepad1: Xbox Controller']);
    const list = [pad(0, false), pad(2, false)];
    assert.deepEqual(await page.evaluate((l) => { window.__emit('pads', l); return nativePads; }, list), list);
    await settle(page);
    assert.equal(await text(page, '#padsum'), '2 gamepads (native)');
    await close();
  });

  test('"pads_error" shows a toast for six seconds', async () => {
    const { page, close } = await openPage(env.browser, env.base, { bridge: VERSION });
    await page.waitForFunction(() => window.__bridgeCalls.some((c) => c.listen === 'pads_error'));
    const seen = await page.evaluate(() => {
      const calls = [];
      const real = toast;
      toast = (t, ms) => { calls.push([t, ms]); real(t, ms); };
      window.__emit('pads_error', 'XInput could not start');
      toast = real;
      return [calls, document.querySelector('#toast').textContent];
    });
    assert.deepEqual(seen, [[['Gamepad error: XInput could not start', 6000]], 'Gamepad error: XInput could not start']);
    await settle(page);
    assert.equal(await text(page, '#padsum'), '0 gamepads (native)');
    await close();
  });
});
