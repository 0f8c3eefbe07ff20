// The web view's local storage outlives the program: closing the window ends the program cleanly,
// and so does SIGTERM, and a new run on the same data folder finds what the page stored.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startApp, startXvfb } from '../js/app_harness.js';
import { startPadsApp } from '../js/testpads.js';

describe('local storage across a restart', () => {
  let xvfb;
  let dataDir;
  let app;
  before(async () => {
    xvfb = await startXvfb();
    dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-restart-'));
  });
  after(async () => {
    await app?.stop();
    await xvfb?.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });

  const value = `kept ${process.pid} ${Date.now()}`;

  test('closing the window ends the program with status 0', async () => {
    app = await startApp({ xvfb, dataDir });
    await app.page.evaluate((v) => localStorage.setItem('e2e.persist', v), value);
    assert.deepEqual(await app.closeWindow(), { code: 0, signal: null });
    await app.stop();
  });

  test('the next run on the same data folder reads the stored value', async () => {
    app = await startApp({ xvfb, dataDir });
    assert.equal(await app.page.evaluate(() => localStorage.getItem('e2e.persist')), value);
  });

  test('a run on another data folder does not', async () => {
    await app.stop();
    app = await startApp({ xvfb });
    assert.equal(await app.page.evaluate(() => localStorage.getItem('e2e.persist')), null);
  });
});

// The test build reads pad commands from its standard input; an input that stays open must not
// keep it from ending.
describe('the test build on SIGTERM with its input open', () => {
  let xvfb;
  let dataDir;
  let app;
  before(async () => {
    xvfb = await startXvfb();
    dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-sigterm-'));
  });
  after(async () => {
    await app?.stop();
    await xvfb?.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });

  test('its reader thread has a name of its own; it ends with status 0, its storage written out', async () => {
    const value = `kept on SIGTERM ${process.pid} ${Date.now()}`;
    app = await startPadsApp({ xvfb, dataDir });
    await app.pads.attach(0);  // the reader has answered and waits for the next line
    const threads = fs.readdirSync(`/proc/${app.pid}/task`)
      .map((t) => fs.readFileSync(`/proc/${app.pid}/task/${t}/comm`, 'utf8').trim());
    assert.deepEqual(threads.filter((n) => n === 'gamepads' || n === 'pad-commands').sort(),
      ['gamepads', 'pad-commands']);
    await app.page.evaluate((v) => localStorage.setItem('e2e.sigterm', v), value);
    assert.deepEqual(await app.terminate(), { code: 0, signal: null });
    await app.stop();
    app = await startApp({ xvfb, dataDir });
    assert.equal(await app.page.evaluate(() => localStorage.getItem('e2e.sigterm')), value);
  });
});
