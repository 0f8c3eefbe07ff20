// The web view's local storage outlives the program: closing the window ends the program cleanly,
// and a new run on the same data folder finds what the page stored.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startApp, startXvfb } from '../js/app_harness.js';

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
