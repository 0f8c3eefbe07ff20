// The embedded page files answer only the program's own page and the loads the program or the user
// starts; a page of another origin shown in the window can neither read them nor show the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, PAGE_ORIGIN, PAGE_URL, startApp } from '../js/app_harness.js';
import { serveDir } from '../js/http.js';
import { VERSION } from '../js/version.js';

// Reads `url` with XMLHttpRequest from a document; resolves to "status:length" or "error".
const readWithXhr = (url) => new Promise((resolve) => {
  const xhr = new XMLHttpRequest();
  xhr.open('GET', url);
  xhr.onload = () => resolve(`${xhr.status}:${xhr.responseText.length}`);
  xhr.onerror = () => resolve('error');
  xhr.send();
});

describe('the page files and a page of another origin', () => {
  let app;
  let site;
  before(async () => {
    app = await startApp();
    site = await serveDir();
  });
  after(async () => {
    await app?.stop();
    await site?.close();
  });

  describe('a remote page in the window', () => {
    before(async () => { await app.page.goto(`${site.url}/__blank`, { waitUntil: 'load' }); });

    for (const file of ['/app.js', '/', '/index.html', '/style.css']) {
      test(`is refused ${file} through XMLHttpRequest`, async () => {
        assert.equal(await app.page.evaluate(readWithXhr, PAGE_ORIGIN + file), 'error');
      });
    }

    test('is refused the files from an opaque-origin frame of its own', async () => {
      const got = await app.page.evaluate((url, reader) => new Promise((resolve) => {
        window.addEventListener('message', (e) => resolve(e.data), { once: true });
        const frame = document.createElement('iframe');
        frame.sandbox = 'allow-scripts';
        frame.srcdoc = `<script>(${reader})(${JSON.stringify(url)}).then((r) => parent.postMessage(r, '*'))</script>`;
        document.body.appendChild(frame);
      }), `${PAGE_ORIGIN}/app.js`, readWithXhr.toString());
      assert.equal(got, 'error');
    });

    test('cannot show the page in a frame', async () => {
      await app.page.evaluate((url) => new Promise((resolve) => {
        const frame = document.createElement('iframe');
        frame.id = 'framed';
        frame.onload = resolve;
        frame.onerror = resolve;
        frame.src = url;
        document.body.appendChild(frame);
      }), `${PAGE_ORIGIN}/`);
      const framed = await (await app.page.$('iframe#framed')).contentFrame();
      assert.ok(framed, 'the frame has a document');
      const markup = await framed.evaluate(() => document.documentElement.outerHTML).catch((e) => `unreadable: ${e.message}`);
      assert.doesNotMatch(markup, /id="ver"/);
    });

    test('cannot navigate the window to the page', async () => {
      await Promise.all([
        app.page.waitForNavigation({ waitUntil: 'load' }),
        app.page.evaluate((url) => { location.href = url; }, `${PAGE_ORIGIN}/index.html`),
      ]);
      assert.equal(await app.page.evaluate(() => document.querySelector('#ver')), null);
    });
  });

  test('a load the program or the user starts still shows the page, which works', async () => {
    const response = await app.page.goto(PAGE_URL, { waitUntil: 'load' });
    assert.equal(response.status(), 200);
    assert.equal(await app.page.evaluate(() => document.querySelector('#ver').textContent), `v${VERSION}`);
    assert.deepEqual(await invoke(app.page, 'app_version'), { ok: true, value: VERSION });
  });

  test('the page itself still reads its own files and frames itself', async () => {
    await app.page.reload({ waitUntil: 'load' });
    // the page's script ran and its style sheet has rules
    assert.deepEqual(await app.page.evaluate(() => [IS_NATIVE, document.styleSheets[0].cssRules.length > 0]), [true, true]);
    assert.match(await app.page.evaluate(readWithXhr, `${PAGE_ORIGIN}/app.js`), /^200:\d+$/);
    const framed = await app.page.evaluate((url) => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.onload = () => resolve(frame.contentDocument.querySelector('#ver')?.textContent ?? null);
      frame.src = url;
      document.body.appendChild(frame);
    }), `${PAGE_ORIGIN}/index.html`);
    assert.equal(framed, `v${VERSION}`);
    await app.page.goto(PAGE_URL, { waitUntil: 'load' });
  });
});
