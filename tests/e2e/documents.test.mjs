// Subscriptions and answers belong to the document that made them: a document that follows in the
// web view gets nothing of them, and a navigation that brings no new document takes nothing away.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PAGE_URL, startApp } from '../js/app_harness.js';
import { fakeServer, serveDir } from '../js/http.js';

// A remote page that holds callbacks under the first 200 numbers the page script hands out, and
// counts what reaches them in window.__got.
const CATCHER = `<!doctype html><title>catcher</title><script>
  window.__got = 0;
  for (let i = 0; i < 200; i++) window.__BRIDGE_INTERNALS__.transformCallback(() => { window.__got += 1; });
</script>`;

describe('documents in the main web view', () => {
  let app;
  let site;
  let dir;
  let server;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-docs-'));
    fs.writeFileSync(path.join(dir, 'index.html'), CATCHER);
    site = await serveDir(dir);
    server = await fakeServer({ 'GET /nothing': { status: 204 } });
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    await site?.close();
    await server?.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a page that follows gets nothing of what the page before it subscribed to', async () => {
    // The embedded page starts a navigation and subscribes to "pads" at once.
    await app.page.evaluate((url) => {
      location.href = url;
      __BRIDGE__.event.listen('pads', () => {});
      __BRIDGE__.event.listen('pads', () => {});
    }, `${site.url}/index.html`);
    await app.page.waitForFunction(() => location.protocol === 'http:' && document.readyState === 'complete',
      { polling: 50 });
    // "pads" goes out about ten times a second: 25 deliveries' time.
    await new Promise((r) => setTimeout(r, 2500));
    assert.equal(await app.page.evaluate(() => window.__got), 0);
    await app.page.goto(PAGE_URL, { waitUntil: 'load' });
  });

  test('a navigation that brings no new document keeps the subscriptions made after load', async () => {
    await app.page.evaluate(async () => {
      window.__seen = { pads: 0, other: [] };
      await __BRIDGE__.event.listen('pads', () => { window.__seen.pads += 1; });
      await __BRIDGE__.event.listen('e2e-after', (e) => window.__seen.other.push(e.payload));
    });
    const served = server.sent('GET /nothing').length;
    await app.page.evaluate((url) => { location.href = url; }, `${server.url}/nothing`);
    await server.waitFor(() => server.sent('GET /nothing').length > served);
    // The answer is 204: the page stays, and so do its listeners.
    const pads = await app.page.evaluate(() => window.__seen.pads);
    await app.page.waitForFunction((n) => window.__seen.pads >= n + 5, { polling: 50, timeout: 5000 }, pads);
    await app.page.evaluate(() => __BRIDGE__.core.invoke('plugin:event|emit', { event: 'e2e-after', payload: 'still' }));
    await app.page.waitForFunction(() => window.__seen.other.length === 1, { polling: 50, timeout: 5000 });
    assert.equal(await app.page.evaluate(() => location.href), PAGE_URL);
  });
});
