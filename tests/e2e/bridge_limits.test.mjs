// What a document in the window can send the shell and what it is then: a flood of calls is cut
// to the shell's budget before it crosses and every bridge call still settles, calls at the size
// limit settle, only the shell's own opening opens a document, and the engine's error document at
// the page's address is not the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, PAGE_URL, startApp } from '../js/app_harness.js';
import { fakeServer } from '../js/http.js';
import { VERSION } from '../js/version.js';

const LIMIT = 2 ** 20;
const TRANSPORT_PART = 82; // what the transport adds to a call: its key and the document's id
const BUDGET_REFUSAL = /^Command plugin:app\|version refused: the page has made 1000 calls or 2097152 bytes of calls within a second/;
const NOT_ALLOWED = 'Command plugin:app|version not allowed by ACL';

// In the document: `n` calls of plugin:app|version in one task, by raw window.postMessage or by the
// bridge object, each with `pad` characters of padding. Resolves once every message of the burst
// has been delivered in the document and every bridge call has settled, to the settlements, the
// refusal texts seen (each once), then, a second later, to the answer of one more bridge call.
function burst(road, n, pad) {
  const padding = 'x'.repeat(pad);
  const got = { answered: 0, refused: 0, texts: [] };
  const settled = [];
  if (road === 'raw') {
    const args = pad ? `{"p":"${padding}"}` : '{}';
    for (let i = 0; i < n; i++) {
      window.postMessage({ zephrikCall: `{"cmd":"plugin:app|version","id":${1e9 + i},"args":${args}}` }, '*');
    }
  } else {
    for (let i = 0; i < n; i++) {
      settled.push(__BRIDGE__.core.invoke('plugin:app|version', pad ? { p: padding } : {}).then(
        () => { got.answered += 1; },
        (e) => {
          got.refused += 1;
          if (!got.texts.includes(e)) got.texts.push(e);
        }));
    }
  }
  const delivered = new Promise((resolve) => {
    window.addEventListener('message', function last(e) {
      if (e.data !== 'burst-end') return;
      window.removeEventListener('message', last);
      resolve();
    });
    window.postMessage('burst-end', '*');
  });
  return Promise.all([delivered, ...settled])
    .then(() => new Promise((r) => setTimeout(r, 1000)))
    .then(() => __BRIDGE__.core.invoke('plugin:app|version').then((v) => ({ ok: true, v }), (e) => ({ ok: false, e })))
    .then((next) => ({ ...got, next }));
}

// The lines the program has written on standard error since `from` characters.
const linesSince = (app, from) => app.stderr.slice(from).split('\n').filter(Boolean);

describe('what a document can send the shell', () => {
  let app;
  let site;
  before(async () => {
    site = await fakeServer({
      'GET /blank': { text: '<!doctype html><title>remote</title>', headers: { 'Content-Type': 'text/html' } },
      // A script at the top of the document forges an opening before the shell's own can arrive.
      'GET /forged-open': {
        text: `<!doctype html><title>forged</title><script>
          window.dispatchEvent(new MessageEvent('message', { source: window, data: { zephrikOpen: 'a'.repeat(32) } }));
        </script>`,
        headers: { 'Content-Type': 'text/html' },
      },
      'GET /meta-refresh': {
        text: `<!doctype html><meta http-equiv="refresh" content="0;url=${PAGE_URL}"><title>meta</title>`,
        headers: { 'Content-Type': 'text/html' },
      },
      'GET /form-post': {
        text: `<!doctype html><title>form</title><form method="post" action="${PAGE_URL}"></form>
          <script>document.forms[0].submit();</script>`,
        headers: { 'Content-Type': 'text/html' },
      },
      'GET /redirect': { status: 302, headers: { Location: PAGE_URL } },
      'GET /frame-top': {
        text: '<!doctype html><title>top</title><iframe src="/frame-inner"></iframe>',
        headers: { 'Content-Type': 'text/html' },
      },
      'GET /frame-inner': {
        text: `<!doctype html><script>top.location.href = ${JSON.stringify(PAGE_URL)};</script>`,
        headers: { 'Content-Type': 'text/html' },
      },
    });
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    await site?.close();
  });

  describe('a burst of calls in one task', () => {
    // Raw posts cost the document's own renderer most (each is delivered in both script worlds),
    // so their bursts are smaller; either is many times the shell's budget.
    const cases = [
      { kind: 'the page', road: 'raw', n: 20000, pad: 0 },
      { kind: 'the page', road: 'bridge', n: 50000, pad: 0 },
      { kind: 'the page', road: 'raw', n: 20, pad: LIMIT - 200 },
      { kind: 'the page', road: 'bridge', n: 20, pad: LIMIT - 200 },
      { kind: 'a remote page', road: 'raw', n: 20000, pad: 0 },
      { kind: 'a remote page', road: 'bridge', n: 50000, pad: 0 },
      { kind: 'a remote page', road: 'bridge', n: 20, pad: LIMIT - 200 },
    ];
    for (const c of cases) {
      const what = `${c.n} ${c.pad ? 'calls just under the size limit' : 'small calls'} from ${c.kind} by ${c.road === 'raw' ? 'raw window.postMessage' : 'the bridge object'}`;
      test(`${what}: every bridge call settles, the shell drops nothing unsaid, and a call a second later is answered as usual`, async () => {
        const local = c.kind === 'the page';
        await app.page.goto(local ? PAGE_URL : `${site.url}/blank`, { waitUntil: 'load' });
        const from = app.stderr.length;
        const got = await app.page.evaluate(burst, c.road, c.n, c.pad);
        assert.deepEqual(got.next, local ? { ok: true, v: VERSION } : { ok: false, e: NOT_ALLOWED });
        if (c.road === 'bridge') {
          assert.equal(got.answered + got.refused, c.n);
          assert.ok(got.answered <= (c.pad ? 2 : 1000), `answered ${got.answered}`);
          if (!local) assert.equal(got.answered, 0);
          for (const text of got.texts) assert.ok(text === NOT_ALLOWED || BUDGET_REFUSAL.test(text), text);
          assert.ok(got.texts.some((t) => BUDGET_REFUSAL.test(t)), JSON.stringify(got.texts));
        }
        // Well-formed calls are answered or refused, never dropped by the shell.
        assert.deepEqual(linesSince(app, from), []);
      });
    }

    test('a flood of messages the shell cannot read writes at most a line a second', async () => {
      await app.page.goto(`${site.url}/blank`, { waitUntil: 'load' });
      const from = app.stderr.length;
      // 3 s of malformed messages, 100 at a time, each hundred once the one before is delivered.
      const ms = await app.page.evaluate(async () => {
        const delivered = () => new Promise((resolve) => {
          window.addEventListener('message', function last(e) {
            if (e.data !== 'batch-end') return;
            window.removeEventListener('message', last);
            resolve();
          });
          window.postMessage('batch-end', '*');
        });
        const t0 = performance.now();
        while (performance.now() - t0 < 3000) {
          for (let i = 0; i < 100; i++) window.postMessage({ zephrikCall: 'x}' }, '*');
          await delivered();
        }
        await __BRIDGE__.core.invoke('plugin:app|version').catch(() => {});
        return performance.now() - t0;
      });
      // The count since the last line comes when its second is up.
      const counted = () => linesSince(app, from).filter((l) => /malformed page message/.test(l));
      const deadline = Date.now() + 5000;
      while (!counted().some((l) => /since the last line/.test(l)) && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 100));
      }
      const lines = counted();
      assert.ok(lines.length >= 2, lines.join('\n'));
      assert.ok(lines.length <= Math.ceil(ms / 1000) + 2, `${lines.length} lines in ${ms.toFixed(0)} ms:\n${lines.join('\n')}`);
      assert.match(lines[0], /^bridge: dropped a malformed page message \(message is not JSON\)$/);
      assert.match(lines.at(-1), /^bridge: dropped \d+ malformed page messages since the last line \(the last: message is not JSON\)$/);
    });
  });

  describe('calls at the size limit', () => {
    before(async () => { await app.page.goto(PAGE_URL, { waitUntil: 'load' }); });

    test('a call whose text comes to the limit or under it is answered, one over it is refused at once', async () => {
      const from = app.stderr.length;
      const sizes = [400, 120, 82, 60, 30, 8, 0, -8];
      for (let i = 0; i < sizes.length;) {
        const under = sizes[i];
        // The page's own JSON.stringify pads the call's text so that, with the transport's part,
        // it comes to `under` bytes under the limit.
        const got = await app.page.evaluate((size) => {
          const stringify = JSON.stringify;
          JSON.stringify = function (...a) {
            JSON.stringify = stringify;
            const text = stringify.apply(this, a);
            return text.replace('"p":""', `"p":"${'x'.repeat(size - text.length)}"`);
          };
          return __BRIDGE__.core.invoke('plugin:app|version', { p: '' }).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));
        }, LIMIT - under - TRANSPORT_PART);
        // Two such calls spend the page's budget of bytes for a second: wait for it and call again.
        if (!got.ok && BUDGET_REFUSAL.test(got.e)) {
          await new Promise((r) => setTimeout(r, 100));
          continue;
        }
        assert.deepEqual(got, under >= 0
          ? { ok: true, v: VERSION }
          : { ok: false, e: 'Command plugin:app|version refused: the call comes to more than the 1048576 bytes of UTF-8 the shell reads' },
        `${under} bytes under the limit: ${JSON.stringify(got)}`);
        i += 1;
      }
      assert.deepEqual(linesSince(app, from).filter((l) => /too large/.test(l)), []);
    });

    test('a raw text short in UTF-16 but past the limit in UTF-8 is dropped before it reaches the shell', async () => {
      const from = app.stderr.length;
      const got = await app.page.evaluate(() => {
        // 1,000,000 units, 3,000,000 bytes of UTF-8
        window.postMessage({ zephrikCall: `{"cmd":"plugin:app|version","id":5,"args":{"p":"${'\u20ac'.repeat(1e6)}"}}` }, '*');
        return __BRIDGE__.core.invoke('plugin:app|version').then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));
      });
      assert.deepEqual(got, { ok: true, v: VERSION });
      assert.deepEqual(linesSince(app, from).filter((l) => /too large/.test(l)), []);
    });
  });

  describe('openings', () => {
    test('a call text that names an opening is a call: the document stays, its calls are answered and "pads" goes on', async () => {
      await app.page.goto(PAGE_URL, { waitUntil: 'load' });
      const got = await app.page.evaluate(async () => {
        let pads = 0;
        await __BRIDGE__.event.listen('pads', () => { pads += 1; });
        window.postMessage({ zephrikCall: `{"opened":"${'f'.repeat(32)}","cmd":"x","id":1}` }, '*');
        const version = await __BRIDGE__.core.invoke('plugin:app|version');
        const seen = pads;
        while (pads < seen + 5) await new Promise((r) => setTimeout(r, 20));
        return version;
      });
      assert.equal(got, VERSION);
    });

    test('an opening that a page script dispatches itself opens nothing: the document\'s next call is answered', async () => {
      await app.page.goto(`${site.url}/forged-open`, { waitUntil: 'load' });
      const got = await app.page.evaluate(() => Promise.race([
        __BRIDGE__.core.invoke('plugin:app|version').then((v) => ({ ok: true, v }), (e) => ({ ok: false, e })),
        new Promise((r) => setTimeout(() => r('unsettled after 10 s'), 10000)),
      ]));
      assert.deepEqual(got, { ok: false, e: NOT_ALLOWED });
    });
  });

  describe('the engine\'s error document after a refused navigation to the page', () => {
    const ways = [
      ['location.href', '/blank', (url) => { location.href = url; }],
      ['a meta refresh', '/meta-refresh', null],
      ['a form POST', '/form-post', null],
      ['a redirect', '/blank', () => { location.href = '/redirect'; }],
      ['a same-origin frame navigating the top', '/frame-top', null],
    ];
    for (const [way, start, navigate] of ways) {
      test(`reached by ${way}, it is refused every command and "pads"`, async () => {
        await app.page.goto(`${site.url}${start}`, { waitUntil: 'domcontentloaded' });
        if (navigate) await app.page.evaluate(navigate, PAGE_URL);
        // The web view's address is the page's; the document in it is the engine's own.
        await app.page.waitForFunction(() => location.protocol === 'chrome-error:' && location.origin === 'null' &&
          typeof __BRIDGE__ === 'object', { polling: 50, timeout: 10000 });
        assert.deepEqual(await invoke(app.page, 'plugin:app|version'), { ok: false, error: NOT_ALLOWED });
        assert.deepEqual(await invoke(app.page, 'app_version'), { ok: false, error: 'Command app_version not allowed by ACL' });
        const listened = await app.page.evaluate(() => __BRIDGE__.event.listen('pads', () => {}).then(() => 'subscribed', (e) => e));
        assert.equal(listened, 'Command plugin:event|listen not allowed by ACL');
      });
    }

    test('the page itself, loaded again, works as before', async () => {
      await app.page.goto(PAGE_URL, { waitUntil: 'load' });
      assert.deepEqual(await invoke(app.page, 'plugin:app|version'), { ok: true, value: VERSION });
      const pads = await app.page.evaluate(() => new Promise((resolve) => {
        __BRIDGE__.event.listen('pads', (e) => resolve(Array.isArray(e.payload)));
      }));
      assert.equal(pads, true);
    });
  });

  describe('a program that ends within a second of a burst', () => {
    test('writes the count of the drops it still held back as it ends', async () => {
      const ending = await startApp();
      try {
        const from = ending.stderr.length;
        // 100 unreadable texts, then a call: once it is answered the shell has read them all.
        await ending.page.evaluate(async () => {
          for (let i = 0; i < 100; i++) window.postMessage({ zephrikCall: 'x}' }, '*');
          await __BRIDGE__.core.invoke('plugin:app|version');
        });
        await ending.terminate();
        const lines = linesSince(ending, from).filter((l) => /malformed page message/.test(l));
        const counted = lines.map((l) => (/dropped (\d+) malformed/.exec(l) || [0, 1])[1]).map(Number);
        assert.equal(counted.reduce((a, b) => a + b, 0), 100, lines.join('\n'));
      } finally {
        await ending.stop();
      }
    });
  });
});
