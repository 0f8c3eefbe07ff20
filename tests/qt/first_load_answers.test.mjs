// The real Qt shell under a display of its own: the answers to a window's first document reach it
// while its first load is still underway (the program holds that load back by the page's image).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { runApp, startXvfb } from '../js/app_harness.js';

const PROGRAM = process.env.ZEPHRIK_FIRST_LOAD_ANSWERS;

let xvfb;
before(async () => { xvfb = await startXvfb(); });
after(async () => { await xvfb?.stop(); });

test('calls made before the first load event are answered, and the load then finishes', async () => {
  assert.ok(PROGRAM, 'ZEPHRIK_FIRST_LOAD_ANSWERS names the test program');
  const ended = await runApp({ executable: PROGRAM, env: { DISPLAY: xvfb.display }, timeoutMs: 120000 });
  assert.equal(ended.signal, null, ended.stderr);
  assert.equal(ended.code, 0, ended.stderr);
});
