// The web view's local storage outlives the program: closing the window ends the program cleanly,
// and so does SIGTERM, and a new run on the same data folder finds what the page stored.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startApp, startXvfb } from '../js/app_harness.js';
import { startPadsApp } from '../js/testpads.js';

// A display and a fresh data folder for the tests of one block; the program they leave in
// `app` is stopped after them.
function displayAndDataFolder(prefix) {
  const run = { xvfb: null, dataDir: null, app: null };
  before(async () => {
    run.xvfb = await startXvfb();
    run.dataDir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  });
  after(async () => {
    await run.app?.stop();
    await run.xvfb?.stop();
    fs.rmSync(run.dataDir, { recursive: true, force: true });
  });
  return run;
}

describe('local storage across a restart', () => {
  const run = displayAndDataFolder('zds-restart-');
  const value = `kept ${process.pid} ${Date.now()}`;

  test('closing the window ends the program with status 0', async () => {
    run.app = await startApp({ xvfb: run.xvfb, dataDir: run.dataDir });
    await run.app.page.evaluate((v) => localStorage.setItem('e2e.persist', v), value);
    assert.deepEqual(await run.app.closeWindow(), { code: 0, signal: null });
    await run.app.stop();
  });

  test('the next run on the same data folder reads the stored value', async () => {
    run.app = await startApp({ xvfb: run.xvfb, dataDir: run.dataDir });
    assert.equal(await run.app.page.evaluate(() => localStorage.getItem('e2e.persist')), value);
  });

  test('a run on another data folder does not', async () => {
    await run.app.stop();
    run.app = await startApp({ xvfb: run.xvfb });
    assert.equal(await run.app.page.evaluate(() => localStorage.getItem('e2e.persist')), null);
  });
});

// The test build reads pad commands from its standard input; an input that stays open must not
// keep it from ending.
describe('the test build on SIGTERM with its input open', () => {
  const run = displayAndDataFolder('zds-sigterm-');

  test('its reader thread has a name of its own; it ends with status 0, its storage written out', async () => {
    const value = `kept on SIGTERM ${process.pid} ${Date.now()}`;
    const app = run.app = await startPadsApp({ xvfb: run.xvfb, dataDir: run.dataDir });
    await app.pads.attach(0);  // the reader has answered and waits for the next line
    const threads = fs.readdirSync(`/proc/${app.pid}/task`)
      .map((t) => fs.readFileSync(`/proc/${app.pid}/task/${t}/comm`, 'utf8').trim());
    assert.deepEqual(threads.filter((n) => n === 'gamepads' || n === 'pad-commands').sort(),
      ['gamepads', 'pad-commands']);
    await app.page.evaluate((v) => localStorage.setItem('e2e.sigterm', v), value);
    assert.deepEqual(await app.terminate(), { code: 0, signal: null });
    await app.stop();
    run.app = await startApp({ xvfb: run.xvfb, dataDir: run.dataDir });
    assert.equal(await run.app.page.evaluate(() => localStorage.getItem('e2e.sigterm')), value);
  });
});
