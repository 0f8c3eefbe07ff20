// The embedded page files as the web view gets them through the program's own scheme, with the
// lookup's fallbacks. The page cannot fetch its own files, so each address is navigated to.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { PAGE_ORIGIN, PAGE_URL, startApp } from '../js/app_harness.js';
import { REPO } from '../js/http.js';
import { VERSION } from '../js/version.js';

const source = (name) => fs.readFileSync(path.join(REPO, 'ui', name));

const MARKUP = { type: 'text/html', file: 'index.html' };
const SCRIPT = { type: 'text/javascript', file: 'app.js' };
const STYLE = { type: 'text/css', file: 'style.css' };

// address path -> what is served
const CASES = [
  ['/', MARKUP],
  ['/index.html', MARKUP],
  ['/app.js', SCRIPT],
  ['/style.css', STYLE],
  ['/app.js/', SCRIPT], // one trailing slash is dropped
  ['/style%2Ecss', STYLE], // percent escapes are decoded
  ['/%61pp.js', SCRIPT],
  ['/index', MARKUP], // + ".html"
  ['/App.js', MARKUP], // keys are case-sensitive; unknown paths end at index.html
  ['/nothing', MARKUP],
  ['/nothing/deeper/still.css', MARKUP],
];

describe('page files served by the program', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  for (const [address, want] of CASES) {
    test(`${address} serves ${want.file}`, async () => {
      const response = await app.page.goto(PAGE_ORIGIN + address, { waitUntil: 'load' });
      assert.equal(response.status(), 200);
      assert.equal(response.headers()['content-type'], want.type);
      assert.equal(response.headers()['content-security-policy'], undefined);
      assert.ok((await response.buffer()).equals(source(want.file)), `${address}: the bytes of ui/${want.file}`);
      assert.equal(await app.page.evaluate(() => document.contentType), want.type);
    });
  }

  test('the markup served at every address is the page itself, with its bridge', async () => {
    await app.page.goto(`${PAGE_ORIGIN}/nothing`, { waitUntil: 'load' });
    assert.equal(await app.page.evaluate(() => [IS_NATIVE, document.querySelector('#ver').textContent].join(' ')),
      `true v${VERSION}`);
    await app.page.goto(PAGE_URL, { waitUntil: 'load' });
  });
});
