// The page's bridge inside the real program: the version command, its near misses, built-in
// commands, event subscriptions, and what a page of another origin is refused.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, PAGE_URL, startApp } from '../js/app_harness.js';
import { serveDir } from '../js/http.js';
import { VERSION } from '../js/version.js';

describe('the bridge from the embedded page', () => {
  let app;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.stop(); });

  test('the header shows the version', async () => {
    await app.page.waitForFunction((shown) => document.querySelector('#ver').textContent === shown, { timeout: 5000 },
      `v${VERSION}`);
  });

  test('the bridge object exists before the page script runs', async () => {
    await app.page.reload({ waitUntil: 'load' });
    // The page script sets IS_NATIVE as it runs, from whether __BRIDGE__.event is there.
    assert.equal(await app.page.evaluate(() => IS_NATIVE), true);
  });

  test('app_version answers the project version whatever its arguments', async () => {
    for (const args of [undefined, {}, { verbose: true, n: 3 }, { app_version: 'x' }]) {
      assert.deepEqual(await invoke(app.page, 'app_version', args), { ok: true, value: VERSION }, JSON.stringify(args));
    }
  });

  test('names that are not exactly app_version are not found', async () => {
    for (const name of ['APP_VERSION', 'App_version', 'app_version ', ' app_version', 'app_versio', 'app_version_',
      'app_version\n', 'version', '']) {
      assert.deepEqual(await invoke(app.page, name), { ok: false, error: `Command ${name} not found` },
        JSON.stringify(name));
    }
  });

  test('built-in commands answer as granted to the main window', async () => {
    const cases = [
      ['plugin:app|name', { ok: true, value: 'ZEPHRIK Driver Station' }],
      ['plugin:app|version', { ok: true, value: VERSION }],
      ['plugin:app|toolkit_version', { ok: true, value: VERSION }],
      ['plugin:window|close', { ok: false, error: 'Command plugin:window|close not allowed by ACL' }],
      ['plugin:window|set_title', { ok: false, error: 'Command plugin:window|set_title not allowed by ACL' }],
      ['plugin:webview|create_webview', { ok: false, error: 'Command plugin:webview|create_webview not allowed by ACL' }],
      ['plugin:APP|name', { ok: false, error: 'Command plugin:APP|name not allowed by ACL' }],
      ['plugin:window', { ok: false, error: 'Command plugin:window not allowed by ACL' }],
    ];
    for (const [name, want] of cases) assert.deepEqual(await invoke(app.page, name), want, name);
  });

  test('a listener receives an event; its unlisten function stops delivery', async () => {
    const got = await app.page.evaluate(async () => {
      const seen = [];
      const unlisten = await __BRIDGE__.event.listen('e2e-probe', (e) => seen.push(e.payload));
      const settle = () => new Promise((r) => setTimeout(r, 300));
      await __BRIDGE__.core.invoke('plugin:event|emit', { event: 'e2e-probe', payload: { n: 1, text: 'ä' } });
      await settle();
      const before = seen.slice();
      await unlisten();
      await __BRIDGE__.core.invoke('plugin:event|emit', { event: 'e2e-probe', payload: { n: 2 } });
      await settle();
      return { before, after: seen };
    });
    assert.deepEqual(got.before, [{ n: 1, text: 'ä' }]);
    assert.deepEqual(got.after, [{ n: 1, text: 'ä' }]);
  });

  test('a listener whose callback the page never registered is ended at its first delivery', async () => {
    const got = await app.page.evaluate(async () => {
      const core = __BRIDGE__.core;
      const until = async (cond) => { while (!cond()) await new Promise((r) => setTimeout(r, 10)); };
      // a handler number that no callback holds yet
      const stray = core.transformCallback(() => {}) + 5;
      await core.invoke('plugin:event|listen', { event: 'e2e-stray', target: { kind: 'Any' }, handler: stray });
      const seen = [];
      const unlisten = await __BRIDGE__.event.listen('e2e-stray', (e) => seen.push(e.payload));
      await core.invoke('plugin:event|emit', { event: 'e2e-stray', payload: 1 });
      await until(() => seen.length === 1);
      // now a callback takes that number; the ended listener must not reach it
      const strayCalls = [];
      while (core.transformCallback((e) => strayCalls.push(e.payload)) < stray);
      await core.invoke('plugin:event|emit', { event: 'e2e-stray', payload: 2 });
      await until(() => seen.length === 2);
      await unlisten();
      return { seen, strayCalls };
    });
    assert.deepEqual(got, { seen: [1, 2], strayCalls: [] });
  });

  test('an event emitted before anyone listened is not delivered to a later listener', async () => {
    const seen = await app.page.evaluate(async () => {
      await __BRIDGE__.core.invoke('plugin:event|emit', { event: 'e2e-early', payload: 'early' });
      const got = [];
      const unlisten = await __BRIDGE__.event.listen('e2e-early', (e) => got.push(e.payload));
      await new Promise((r) => setTimeout(r, 300));
      await __BRIDGE__.core.invoke('plugin:event|emit', { event: 'e2e-early', payload: 'late' });
      await new Promise((r) => setTimeout(r, 300));
      await unlisten();
      return got;
    });
    assert.deepEqual(seen, ['late']);
  });

  test('no page script reaches the web channel or the invoke key', async () => {
    const got = await app.page.evaluate(async () => {
      const seen = [];
      const stringify = JSON.stringify;
      JSON.stringify = function (...a) { const t = stringify.apply(this, a); seen.push(t); return t; };
      const post = window.postMessage;
      window.postMessage = function (m, ...rest) { seen.push(stringify(m)); return post.call(this, m, ...rest); };
      window.addEventListener('message', (e) => seen.push(stringify(e.data)));
      let answer;
      try {
        answer = await __BRIDGE__.core.invoke('app_version', { probe: true });
        await new Promise((r) => setTimeout(r, 50));
      } finally {
        JSON.stringify = stringify;
        window.postMessage = post;
      }
      return {
        answer,
        reach: [typeof window.qt, typeof window.QWebChannel, typeof window.__BRIDGE_TRANSPORT__],
        keyed: seen.filter((t) => /"key"/.test(t)),
        calls: seen.filter((t) => /"probe"/.test(t)).length,
      };
    });
    assert.equal(got.answer, VERSION);
    assert.deepEqual(got.reach, ['undefined', 'undefined', 'undefined']);
    assert.ok(got.calls > 0, 'the call was seen on its way');
    assert.deepEqual(got.keyed, []);
  });

  test('a message far past the size limit, posted by a page script, is dropped, and the call sent right after it is answered', async () => {
    const got = await app.page.evaluate(() => {
      // 32 times the limit: dropped by its length alone, and small enough that the renderer's
      // copies of it into both script worlds stay quick on a loaded machine.
      const huge = JSON.stringify({ cmd: 'app_version', args: { p: 'x'.repeat(32 * 2 ** 20) }, id: 1 });
      window.postMessage({ zephrikCall: huge }, '*');
      return __BRIDGE__.core.invoke('app_version');
    });
    assert.equal(got, VERSION);
  });

  test('a page script cannot open another document in the web view', async () => {
    const got = await app.page.evaluate(async () => {
      const seen = [];
      const unlisten = await __BRIDGE__.event.listen('e2e-open', (e) => seen.push(e.payload));
      window.postMessage({ zephrikOpen: 'f'.repeat(32) }, '*');
      window.postMessage({ zephrikCall: '{"cmd":"app_version","args":{},"id":77,"doc":"' + 'f'.repeat(32) + '"}' }, '*');
      const version = await __BRIDGE__.core.invoke('app_version');
      await __BRIDGE__.core.invoke('plugin:event|emit', { event: 'e2e-open', payload: 1 });
      while (seen.length === 0) await new Promise((r) => setTimeout(r, 10));
      await unlisten();
      return { version, seen };
    });
    assert.deepEqual(got, { version: VERSION, seen: [1] });
  });

  test('every call settles: lone surrogates are read, calls past the limits are refused before sending', async () => {
    assert.deepEqual(await invoke(app.page, 'app_version', { s: '\u{1F600}'.slice(0, 1), t: 'a\udc00' }),
      { ok: true, value: VERSION });
    const nested = (n) => JSON.parse('['.repeat(n) + ']'.repeat(n));
    // the message object and "args" are the first two levels
    assert.deepEqual(await invoke(app.page, 'app_version', { a: nested(126) }), { ok: true, value: VERSION });
    assert.deepEqual(await invoke(app.page, 'app_version', { a: nested(127) }), {
      ok: false, error: 'Command app_version refused: the call is nested 129 levels deep, more than the 128 levels the shell reads',
    });
    assert.deepEqual(await invoke(app.page, 'app_version', { p: 'x'.repeat(2 ** 20 - 200) }), { ok: true, value: VERSION });
    const big = await invoke(app.page, 'app_version', { p: 'x'.repeat(2 ** 20) });
    assert.equal(big.ok, false);
    assert.equal(big.error, 'Command app_version refused: the call comes to more than the 1048576 bytes of UTF-8 the shell reads');
    // counted in bytes of UTF-8, as the shell counts them: 400,000 characters of three bytes each
    const wide = await invoke(app.page, 'app_version', { p: '\u20ac'.repeat(400000) });
    assert.equal(wide.error, big.error);
  });

  describe('a page of another origin in the main window', () => {
    let site;
    before(async () => {
      site = await serveDir();
      await app.page.goto(`${site.url}/__blank`, { waitUntil: 'load' });
    });
    after(async () => {
      await app.page.goto(PAGE_URL, { waitUntil: 'load' });
      await site?.close();
    });

    test('has the bridge object, but every command is refused by the access check', async () => {
      assert.equal(await app.page.evaluate(() => typeof __BRIDGE__), 'object');
      for (const name of ['app_version', 'version', 'plugin:event|listen', 'plugin:event|emit', 'plugin:app|name',
        'plugin:app|version', 'plugin:window|title']) {
        assert.deepEqual(await invoke(app.page, name, {}), { ok: false, error: `Command ${name} not allowed by ACL` },
          name);
      }
    });

    test('cannot subscribe to events', async () => {
      const refused = await app.page.evaluate(() => __BRIDGE__.event.listen('pads', () => {}).then(() => 'subscribed', (e) => e));
      assert.equal(refused, 'Command plugin:event|listen not allowed by ACL');
    });
  });

  describe('a loopback server\'s page at the shell\'s host name over http', () => {
    let site;
    before(async () => {
      site = await serveDir();
      // The web view resolves every "*.localhost" name to loopback, so this reaches the server.
      await app.page.goto(`http://zephrik.localhost:${site.port}/__blank`, { waitUntil: 'load' });
    });
    after(async () => {
      await app.page.goto(PAGE_URL, { waitUntil: 'load' });
      await site?.close();
    });

    test('is refused the program\'s command and the event subscription', async () => {
      assert.equal(await app.page.evaluate(() => location.host), `zephrik.localhost:${site.port}`);
      for (const name of ['app_version', 'plugin:event|listen']) {
        assert.deepEqual(await invoke(app.page, name, {}), { ok: false, error: `Command ${name} not allowed by ACL` },
          name);
      }
    });
  });

  test('back on the embedded page, commands are answered again', async () => {
    assert.deepEqual(await invoke(app.page, 'app_version'), { ok: true, value: VERSION });
  });
});
