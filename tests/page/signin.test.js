'use strict';
// Page layout helpers, the server form, sign-in, log-out and the version call.
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { fakeServer, deadAddress, gate } = require('../js/http.js');
const { openPage, text, waitText, waitScreen, shownScreen, storageOf, sleep } = require('../js/page.js');
const { VERSION } = require('../js/version.js');
const { useBrowser, lobbyServer, signedIn, fill } = require('./fixtures.js');

const env = useBrowser();

async function submitServer(page, value) {
  await page.click('#settings');
  await fill(page, '#server', value);
  await page.click('#serverform button');
}

// Replaces the page's setTimeout and clearTimeout with a clock that moves only when told:
// window.__clock.advance(ms) runs the timers that fall due, pending() gives the handles still to
// run, restore() puts the page's own functions back.
const fakeClock = (page) => page.evaluate(() => {
  let now = 0;
  let timers = [];
  const real = [window.setTimeout, window.clearTimeout];
  window.setTimeout = (fn, ms) => { const id = Symbol('t'); timers.push({ id, fn, at: now + ms }); return id; };
  window.clearTimeout = (id) => { timers = timers.filter((t) => t.id !== id); };
  window.__clock = {
    advance(ms) {
      now += ms;
      for (const t of timers.filter((x) => x.at <= now)) { timers = timers.filter((x) => x !== t); t.fn(); }
    },
    pending: () => timers.map((t) => t.id),
    restore() { [window.setTimeout, window.clearTimeout] = real; },
  };
});

describe('layout', { concurrency: true }, () => {
  test('the markup holds the fixed texts and starting states', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    // The served markup as written, before any script has touched it.
    const facts = await page.evaluate(async () => {
      const doc = new DOMParser().parseFromString(await (await fetch('index.html')).text(), 'text/html');
      const q = (s) => doc.querySelector(s);
      const body = [...doc.body.children];
      return {
        title: doc.title,
        order: body.map((e) => e.id || e.tagName.toLowerCase()),
        script: [q('script').getAttribute('src'), q('script').defer, q('script').type, body[body.length - 1] === q('script')],
        style: q('link[rel=stylesheet]').getAttribute('href'),
        heading: q('header h1').textContent,
        header: [...q('header').children].map((e) => `${e.id}.${e.className}`),
        ver: q('#ver').textContent,
        settings: [q('#settings').textContent, q('#settings').title],
        hidden: [...doc.querySelectorAll('.screen')].map((s) => s.hidden),
        server: [q('#server').required, /^http:\/\/(10|192\.168|172\.(1[6-9]|2\d|3[01]))\.[\d.]+:8040$/.test(q('#server').placeholder)],
        login: [q('#u').placeholder, q('#u').autocomplete, q('#p').type, q('#p').placeholder, q('#p').autocomplete, q('#u').required && q('#p').required],
        disabled: ['#ready', '#unready', '#leave', '#toplay', '#logout', '#demo', '#demostop', '#watch', '#match-start', '#match-reset'].map((s) => q(s).disabled),
        lobbyButtons: [...q('#slots').nextElementSibling.children].map((e) => e.id || e.className),
        watch: [...q('#watchslot').options].map((o) => [o.value, o.text, o.selected]),
        bar: [...q('#bar').children].map((e) => [e.id || e.className, e.textContent]),
        stage: [...q('#stage').children].map((e) => e.id),
        video: [q('#v').autoplay, q('#v').muted, q('#v').playsInline, q('#v').getAttribute('src')],
        labels: ['#lp1', '#lp2'].map((s) => [q(s).className, q(s).textContent]),
        nectar: [q('#nectar').hidden, q('#nectar').className, q('#nectar').textContent],
        headings: [...doc.querySelectorAll('.card h2')].map((h) => h.textContent),
        reset: q('#match-reset').title,
        buttonsInForms: [...doc.querySelectorAll('form button')].map((b) => b.type),
      };
    });
    assert.deepEqual(facts, {
      title: 'ZEPHRIK Driver Station',
      order: ['header', 's-server', 's-login', 's-lobby', 's-play', 'script'],
      script: ['app.js', false, '', true],
      style: 'style.css',
      heading: '\u{1F41D} ZEPHRIK Driver Station',
      header: ['.', 'ver.muted', 'whoami.muted', '.sp', 'padsum.muted', 'settings.'],
      ver: `v${VERSION}`,
      settings: ['\u2699', 'Server settings'],
      hidden: [false, true, true, true],
      server: [true, true],
      login: ['username', 'username', 'password', 'password', 'current-password', true],
      disabled: [true, true, true, true, false, false, false, false, false, false],
      lobbyButtons: ['ready', 'unready', 'leave', 'sp', 'toplay', 'logout'],
      watch: [['Red1', 'Red1', true], ['Red2', 'Red2', false], ['Blue1', 'Blue1', false], ['Blue2', 'Blue2', false]],
      bar: [['slot', ''], ['conn', 'connecting\u2026'], ['p1', 'gamepad1: press START'], ['p2', 'gamepad2: press START'],
        ['sp', ''], ['stats', ''], ['match-reset', 'Reset'], ['match-start', 'Start'], ['fs', 'Fullscreen'], ['back', 'Lobby']],
      stage: ['v', 'toast', 'nectar'],
      video: [true, true, true, null],
      labels: [['pad', 'gamepad1 (driver): press START'], ['pad', 'gamepad2 (operator): press START']],
      nectar: [true, 'gold', 'Enter NECTAR'],
      headings: ['Connect to a server', 'Sign in', 'Lobby ', 'Demo & watch (no gamepads needed)'],
      reset: 'Abort the current match and reset the field',
      buttonsInForms: ['submit', 'submit'],
    });
    await close();
  });

  test('the style sheet gives the fixed look', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    const look = await page.evaluate(() => {
      const css = (s, p) => getComputedStyle(document.querySelector(s))[p];
      document.querySelector('#ready').disabled = true;
      return {
        field: document.querySelector('#server').getBoundingClientRect().width >= 320,
        heading: [css('.card h2', 'textTransform'), css('.card h2', 'letterSpacing'), css('.card h2', 'color')],
        toast: css('#toast', 'display'),
        primary: [css('#ready', 'backgroundColor'), css('#ready', 'opacity'), css('#ready', 'color')],
        gold: [css('#match-start', 'backgroundColor'), css('#match-start', 'fontWeight')],
        hiddenWins: (() => { show('#s-play'); show('#s-lobby'); return css('#s-play', 'display'); })(),
        body: [css('body', 'backgroundColor'), css('body', 'fontSize')],
      };
    });
    assert.deepEqual(look, {
      field: true,
      heading: ['uppercase', '1px', 'rgb(154, 163, 178)'],
      toast: 'none',
      primary: ['rgb(244, 196, 48)', '0.5', 'rgb(17, 17, 17)'],
      gold: ['rgb(244, 196, 48)', '700'],
      hiddenWins: 'none',
      body: ['rgb(15, 17, 21)', '15px'],
    });
    await close();
  });

  test('show leaves exactly one screen and the header visible', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    for (const id of ['#s-play', '#s-play', '#s-login', '#s-lobby', '#s-server']) {
      await page.evaluate((s) => show(s), id);
      assert.equal(await shownScreen(page), id.slice(1));
      assert.equal(await page.$eval('header', (h) => h.getBoundingClientRect().height > 0), true);
    }
    await close();
  });

  test('a newer toast replaces the text and its own time counts', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    await fakeClock(page);
    const states = await page.evaluate(() => {
      const { advance } = window.__clock;
      const el = document.querySelector('#toast');
      const state = () => `${getComputedStyle(el).display}:${el.textContent}`;
      const seen = [];
      toast('Gamepad error: <b>x</b>', 6000);
      seen.push(state());
      advance(1000);
      toast('second');
      seen.push(state());
      advance(2499);
      seen.push(state());
      advance(1);
      seen.push(state());
      advance(10000);
      toast('alone');
      advance(2499);
      seen.push(state());
      advance(1);
      seen.push(state());
      window.__clock.restore();
      return seen;
    });
    assert.deepEqual(states, ['block:Gamepad error: <b>x</b>', 'block:second', 'block:second', 'none:second', 'block:alone', 'none:alone']);
    assert.equal(await page.$$eval('#toast *', (l) => l.length), 0);
    await close();
  });

  test('the toast element holds the handle of its pending hide timer until it fires', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    await fakeClock(page);
    const seen = await page.evaluate(() => {
      const { advance, pending } = window.__clock;
      const el = document.querySelector('#toast');
      // The element's handle: nothing, the one timer still pending, or anything else.
      const handle = () => {
        if (el.hideTimer == null) return 'nothing';
        return pending().length === 1 && pending()[0] === el.hideTimer ? 'the pending timer' : 'other';
      };
      const state = () => `${getComputedStyle(el).display}, ${handle()}`;
      const seen = [state()];
      toast('first');
      seen.push(state());
      const first = el.hideTimer;
      advance(2000);
      toast('second');
      seen.push(state(), el.hideTimer === first ? 'the same handle' : 'a new handle');
      advance(2000);  // past the first toast's own end, whose timer is gone
      seen.push(state());
      advance(500);
      seen.push(state());
      window.__clock.restore();
      return seen;
    });
    assert.deepEqual(seen, [
      'none, nothing',
      'block, the pending timer',
      'block, the pending timer',
      'a new handle',
      'block, the pending timer',
      'none, nothing',
    ]);
    await close();
  });

  test('the settings button shows the server screen and keeps the field text', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    await page.evaluate(() => show('#s-play'));
    await fill(page, '#server', 'typed but not sent');
    await page.click('#settings');
    assert.equal(await shownScreen(page), 's-server');
    assert.equal(await page.$eval('#server', (e) => e.value), 'typed but not sent');
    await close();
  });
});

describe('server form', { concurrency: true }, () => {
  test('normalises the address as typed', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    const cases = [
      ['  host:8040/  ', 'http://host:8040'],
      ['https://host/', 'https://host'],
      ['host//', 'http://host/'],
      ['HTTP://host', 'http://HTTP://host'],
      ['ftp://host', 'http://ftp://host'],
      ['   ', 'http://'],
      ['http://host:8040/sim', 'http://host:8040/sim'],
    ];
    for (const [typed, stored] of cases) {
      await submitServer(page, typed);
      await waitText(page, '#servererr', new RegExp('^Cannot reach '));
      assert.deepEqual([await page.evaluate(() => server), (await storageOf(page)).server], [stored, stored], typed);
      assert.equal(await page.$eval('#server', (e) => e.value), typed);
    }
    await close();
  });

  test('sends requests below the address as stored, paths included', async () => {
    const fake = await lobbyServer();
    const { page, close } = await openPage(env.browser, env.base);
    for (const [suffix, probe, me] of [['/sim', '/sim/api/state', '/sim/api/me'], ['//', '//api/state', '//api/me']]) {
      fake.route(`GET ${probe}`, { json: {} });
      fake.route(`GET ${me}`, { status: 401, json: { error: 'no' } });
      await page.evaluate(() => { token = 'tok-1'; });
      await submitServer(page, fake.url + suffix);
      await fake.waitFor(() => fake.sent(`GET ${probe}`).length === 1);
      await waitScreen(page, 's-login');
    }
    assert.deepEqual(fake.requests.map((r) => r.path), ['/sim/api/state', '//api/state']);
    await fake.close();
    await close();
  });

  test('the probe is a bare GET and api calls carry the JSON type and the token', async () => {
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake, { doubles: ['quietLobby'] });
    const n = fake.requests.length;
    await submitServer(page, fake.url);
    await fake.waitFor((r) => r.slice(n).some((x) => x.path === '/api/me'));
    await waitScreen(page, 's-lobby');
    const sent = fake.requests.slice(n);
    assert.deepEqual(sent.slice(0, 2).map((r) => r.path), ['/api/state', '/api/me']);
    const [probe, meReq] = sent;
    assert.equal(probe.headers['content-type'], undefined);
    assert.equal(probe.headers.authorization, undefined);
    assert.equal(meReq.headers['content-type'], 'application/json');
    assert.equal(meReq.headers.authorization, 'Bearer tok-1');
    assert.equal(fake.preflights.some((p) => p.path === '/api/state'), false);
    assert.equal(fake.preflights.some((p) => p.path === '/api/me'), true);
    await fake.close();
    await close();
  });

  test('any HTTP answer to the probe counts as reachable', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    for (const status of [404, 500]) {
      const fake = await fakeServer({ 'GET /api/state': { status, text: 'nope' } });
      await page.evaluate(() => show('#s-server'));
      await submitServer(page, fake.url);
      await waitScreen(page, 's-login');
      assert.equal(await text(page, '#servererr'), '');
      await fake.close();
    }
    await close();
  });

  test('an unreachable server is reported with the address and the failure', async () => {
    const dead = await deadAddress();
    const noCors = await fakeServer({ 'GET /api/state': { json: {} } }, { cors: false });
    const { page, close } = await openPage(env.browser, env.base);
    for (const url of [dead, noCors.url]) {
      await submitServer(page, url + '/');
      await waitText(page, '#servererr', new RegExp(`^Cannot reach ${url.replace(/\./g, '\\.')} \\(.+\\)$`));
      assert.equal(await shownScreen(page), 's-server');
      assert.equal((await storageOf(page)).server, url);
    }
    // The message is the browser's own, unchanged.
    const own = await page.evaluate((u) => fetch(u).catch((e) => e.message), dead + '/api/state');
    assert.equal(await text(page, '#servererr'), `Cannot reach ${noCors.url} (${own})`);
    await noCors.close();
    await close();
  });
});

describe('sign-in and storage', { concurrency: true }, () => {
  test('the storage keys follow each step', async () => {
    const fake = await lobbyServer();
    const other = await lobbyServer();
    const { page, close } = await openPage(env.browser, env.base, { doubles: ['quietLobby'] });
    assert.deepEqual(await storageOf(page), { server: null, token: null });

    await submitServer(page, fake.url);
    await waitScreen(page, 's-login');
    assert.deepEqual(await storageOf(page), { server: fake.url, token: null });

    await fill(page, '#u', ' alice ');
    await fill(page, '#p', 'pass word ');
    await page.click('#loginform button');
    await waitScreen(page, 's-lobby');
    assert.deepEqual(await storageOf(page), { server: fake.url, token: 'tok-1' });
    const login = fake.sent('POST /api/login')[0];
    assert.equal(login.body, '{"username":" alice ","password":"pass word "}');
    assert.equal(login.headers.authorization, undefined);
    assert.equal(await text(page, '#whoami'), `Alice @ ${fake.url.slice('http://'.length)}`);

    // The same address again keeps the sign-in and leads back to the lobby.
    await page.click('#settings');
    await submitServer(page, fake.url);
    await fake.waitFor(() => fake.sent('GET /api/state').length === 2);
    await waitScreen(page, 's-lobby');
    assert.deepEqual(await storageOf(page), { server: fake.url, token: 'tok-1' });

    // A different address drops the token before its probe is answered.
    await page.click('#settings');
    other.route('GET /api/state', { delay: 300, json: {} });
    await submitServer(page, other.url);
    assert.deepEqual(await storageOf(page), { server: other.url, token: null });
    assert.equal(await page.evaluate(() => me), null);
    await waitScreen(page, 's-login');
    assert.equal(other.sent('GET /api/me').length, 0);

    // Log out from a signed-in lobby.
    await fill(page, '#u', 'a');
    await fill(page, '#p', 'b');
    await page.click('#loginform button');
    await waitScreen(page, 's-lobby');
    await page.waitForFunction(() => document.querySelectorAll('#slots > .slot').length === 4);
    assert.equal((await storageOf(page)).token, 'tok-1');
    await page.click('#logout');
    await waitScreen(page, 's-login');
    assert.deepEqual(await storageOf(page), { server: other.url, token: null });
    assert.equal(other.sent('POST /api/logout')[0].headers.authorization, 'Bearer tok-1');
    assert.deepEqual(await page.evaluate(() => [token, me]), ['', null]);
    await fake.close();
    await other.close();
    await close();
  });

  test('sign-in errors show the server text, nothing, or the status text', async () => {
    const cases = [
      [{ status: 401, json: { error: 'Wrong <b>password</b>' } }, 'Wrong <b>password</b>'],
      [{ status: 401, json: {} }, ''],
      [{ status: 500, text: 'Traceback', statusText: 'Server Melted' }, 'Server Melted'],
      [{ status: 403, text: 'null' }, 'Forbidden'],
      [{ status: 400, text: '' }, 'Bad Request'],
    ];
    const fake = await lobbyServer();
    const { page, close } = await openPage(env.browser, env.base, { storage: { 'qv.server': fake.url } });
    await waitScreen(page, 's-login');
    for (const [reply, shown] of cases) {
      fake.route('POST /api/login', reply);
      await page.$eval('#loginerr', (e) => { e.textContent = 'stale'; });
      await fill(page, '#u', 'alice');
      await fill(page, '#p', 'x');
      await page.click('#loginform button');
      await waitText(page, '#loginerr', shown);
      assert.equal(await shownScreen(page), 's-login');
      assert.equal(await page.$eval('#u', (e) => e.value), 'alice');
      assert.equal(await page.$$eval('#loginerr *', (l) => l.length), 0);
    }
    assert.equal((await storageOf(page)).token, null);
    await fake.close();
    await close();
  });

  test('a token refused at the start check brings back an empty sign-in form', async () => {
    const fake = await lobbyServer({ routes: { 'GET /api/me': { status: 401, json: { error: 'bad token' } } } });
    const { page, close } = await openPage(env.browser, env.base, { storage: { 'qv.server': fake.url } });
    await waitScreen(page, 's-login');
    await fill(page, '#u', 'alice');
    await fill(page, '#p', 'x');
    await page.click('#loginform button');
    await fake.waitFor(() => fake.sent('GET /api/me').length === 1);
    await waitScreen(page, 's-login');
    assert.equal(await text(page, '#loginerr'), '');
    assert.equal((await storageOf(page)).token, null);
    await fake.close();
    await close();
  });

  test('at start the server screen stays until the check fails, then the token goes', async () => {
    const g = gate();
    const fake = await lobbyServer({ routes: { 'GET /api/me': { gate: g.promise, text: 'not json' } } });
    const { page, close } = await openPage(env.browser, env.base, { storage: { 'qv.server': fake.url, 'qv.token': 'tok-1' } });
    await fake.waitFor(() => fake.sent('GET /api/me').length === 1);
    await sleep(200);
    assert.equal(await shownScreen(page), 's-server');
    assert.equal(await page.$eval('#server', (e) => e.value), fake.url);
    g.open();
    await waitScreen(page, 's-login');
    assert.equal((await storageOf(page)).token, null);
    assert.equal(await text(page, '#servererr'), '');
    await fake.close();

    const dead = await deadAddress();
    const second = await openPage(env.browser, env.base, { storage: { 'qv.server': dead, 'qv.token': 'tok-1' } });
    await waitScreen(second.page, 's-login');
    assert.deepEqual(await storageOf(second.page), { server: dead, token: null });
    await second.close();
    await close();
  });

  test('logging out with the server down still signs out locally', async () => {
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake);
    await fake.close();
    await page.click('#logout');
    await waitScreen(page, 's-login');
    assert.equal((await storageOf(page)).token, null);
    assert.equal(await text(page, '#whoami'), `Alice @ ${fake.url.slice(7)}`);
    await close();
  });

  test('log-out waits for an answer before signing out', async () => {
    const g = gate();
    const fake = await lobbyServer({ routes: { 'POST /api/logout': { gate: g.promise, status: 500, json: { error: 'x' } } } });
    const { page, close } = await signedIn(env, fake);
    await page.click('#logout');
    await fake.waitFor(() => fake.sent('POST /api/logout').length === 1);
    await sleep(150);
    assert.equal(await shownScreen(page), 's-lobby');
    g.open();
    await waitScreen(page, 's-login');
    await fake.close();
    await close();
  });
});

describe('version call', { concurrency: true }, () => {
  test('inside the program the header shows the native version; failures keep the text', async () => {
    for (const [version, shown] of [[VERSION, `v${VERSION}`], ['9.8.7', 'v9.8.7'], [null, `v${VERSION}`]]) {
      const { page, close } = await openPage(env.browser, env.base, { bridge: version });
      await page.waitForFunction(() => window.__bridgeCalls.some((c) => c.cmd === 'app_version'));
      await sleep(50);
      assert.equal(await text(page, '#ver'), shown);
      const calls = await page.evaluate(() => window.__bridgeCalls.filter((c) => c.cmd));
      assert.deepEqual(calls, [{ cmd: 'app_version' }]);
      assert.equal(await page.evaluate(() => IS_NATIVE), true);
      await close();
    }
  });

  test('a bridge without its command part makes no call', async () => {
    const { page, close } = await openPage(env.browser, env.base, { bridge: '9.9.9' });
    await close();
    const second = await openPage(env.browser, env.base);
    await second.page.evaluateOnNewDocument(() => {
      window.__BRIDGE__ = { event: { listen: () => Promise.resolve(() => {}) } };
    });
    await second.page.reload();
    assert.deepEqual(await second.page.evaluate(() => [IS_NATIVE, document.querySelector('#ver').textContent]), [true, `v${VERSION}`]);
    await second.close();
    void page;
  });

  test('in an ordinary browser nothing changes the version', async () => {
    const { page, close } = await openPage(env.browser, env.base);
    await sleep(100);
    assert.deepEqual(await page.evaluate(() => [IS_NATIVE, document.querySelector('#ver').textContent]), [false, `v${VERSION}`]);
    await close();
  });
});
