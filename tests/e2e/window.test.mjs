// The main window as the X server sees it: title, size, minimum size, icon and focus.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, topWindows, WINDOW_TITLE } from '../js/app_harness.js';

describe('the main window', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  test('is the one application window on the display', async () => {
    // Qt's helper windows (client leader, selection owner) carry no WM_CLASS.
    const windows = (await topWindows(app.display)).filter((w) => w.cls !== '');
    assert.deepEqual(windows.map((w) => w.name), [WINDOW_TITLE]);
  });

  test('carries the title in both title properties', async () => {
    const text = await app.xprop('WM_NAME', '_NET_WM_NAME');
    assert.match(text, /^WM_NAME\(\w+\) = "ZEPHRIK Driver Station"$/m);
    assert.match(text, /^_NET_WM_NAME\(UTF8_STRING\) = "ZEPHRIK Driver Station"$/m);
  });

  test('opens at 1600 x 940', async () => {
    const text = await app.xwininfo();
    assert.match(text, /^\s*Width: 1600$/m);
    assert.match(text, /^\s*Height: 940$/m);
  });

  test('asks for a minimum size of 960 x 600 and sets no maximum', async () => {
    const text = await app.xprop('WM_NORMAL_HINTS');
    assert.match(text, /program specified minimum size: 960 by 600/);
    assert.doesNotMatch(text, /maximum size/);
  });

  test('takes the input focus when it opens, with no window manager to give it', async () => {
    await app.page.waitForFunction(() => document.hasFocus(), { timeout: 10000, polling: 50 });
  });

  test('shows a 32 x 32 icon', async () => {
    // The property holds width, height, then width * height ARGB pixels, per icon size.
    const text = await app.xprop('-notype', '32c', '_NET_WM_ICON');
    const values = text.slice(text.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
    const sizes = [];
    for (let at = 0; at + 1 < values.length; at += 2 + values[at] * values[at + 1]) {
      sizes.push(`${values[at]}x${values[at + 1]}`);
    }
    assert.ok(sizes.includes('32x32'), `icon sizes: ${sizes.join(', ')}`);
    assert.equal(values.length, sizes.reduce((n, s) => n + 2 + s.split('x').reduce((a, b) => a * b), 0));
    const pixels = values.slice(2, 2 + 32 * 32);
    assert.ok(pixels.some((p) => p >>> 24 !== 0), 'the icon has visible pixels');
  });
});
