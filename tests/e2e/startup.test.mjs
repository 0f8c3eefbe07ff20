// Start-up failures of the real program: without a reachable display the application cannot be
// built, and a web view whose renderer cannot start cannot be made; either way the program ends
// with its fixed message and status 101.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { ENGINE_FLAGS, runApp, startXvfb } from '../js/app_harness.js';
import { TESTPADS } from '../js/testpads.js';

// A display number that no X server serves here.
function deadDisplay() {
  for (let n = 917; ; n++) {
    if (!fs.existsSync(`/tmp/.X11-unix/X${n}`) && !fs.existsSync(`/tmp/.X${n}-lock`)) return `:${n}`;
  }
}

const CASES = [
  ['no display at all', { DISPLAY: null, QT_QPA_PLATFORM: null, WAYLAND_DISPLAY: null }],
  ['a display that nothing serves', { DISPLAY: deadDisplay(), QT_QPA_PLATFORM: null, WAYLAND_DISPLAY: null }],
];

describe('start-up without a display', () => {
  for (const [name, env] of CASES) {
    test(`${name}: status 101 and the run error on standard error`, async () => {
      const ended = await runApp({ env, timeoutMs: 20000 });
      assert.equal(ended.signal, null, ended.stderr);
      assert.equal(ended.code, 101, ended.stderr);
      assert.match(ended.stderr, /error while running ZEPHRIK Driver Station: \S/);
      assert.equal(ended.stderr.match(/error while running/g).length, 1, ended.stderr);
    });
  }
});

describe('a web view whose renderer cannot start', () => {
  let xvfb;
  before(async () => { xvfb = await startXvfb(); });
  after(async () => { await xvfb?.stop(); });

  test('fails the window, runs no setup step and ends with status 101 and the report', async () => {
    // The test build answers pad commands only from the thread that the setup step starts, so
    // a command sent at start stays unanswered unless the setup step ran.
    const ended = await runApp({
      executable: TESTPADS,
      env: { DISPLAY: xvfb.display, QTWEBENGINE_CHROMIUM_FLAGS: `${ENGINE_FLAGS} --renderer-cmd-prefix=/bin/false` },
      input: 'detach 9\n',
      timeoutMs: 30000,
    });
    assert.equal(ended.signal, null, ended.stderr);
    assert.equal(ended.code, 101, ended.stderr);
    assert.match(ended.stderr,
      /^thread 'main' panicked at src\/lib:111:\nFailed to setup app: the web view cannot be made: its renderer process \w[^\n]* before the page loaded\n/m);
    assert.equal(ended.stderr.match(/Failed to setup app/g).length, 1, ended.stderr);
    assert.equal(ended.stdout, '', 'a pad command was answered: the setup step ran');
  });
});
