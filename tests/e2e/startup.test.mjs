// Start-up failures of the real program: without a reachable display the application cannot be
// built, and the program ends with its fixed message and status 101.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { runApp } from '../js/app_harness.js';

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
