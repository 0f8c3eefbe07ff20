'use strict';
// The lobby: station cards, the refresh and its guard, station requests, the demo buttons.
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { gate } = require('../js/http.js');
const { openPage, text, waitText, waitScreen, shownScreen, sleep } = require('../js/page.js');
const { startStandIn } = require('../js/stand_in_server.js');
const { useBrowser, lobbyReply, lobbyServer, signedIn, markCards, redrawn, fill } = require('./fixtures.js');

const env = useBrowser();
const quiet = { doubles: ['quietLobby'] };

// What a person reads off each station card.
const cards = (page) => page.$$eval('#slots > div', (list) => list.map((c) => {
  const [name, holder, stream, button] = c.children;
  return {
    cls: c.className,
    name: [...name.children].map((e) => `${e.tagName.toLowerCase()}.${e.className}:${e.textContent}`),
    holder: holder.textContent,
    holderParts: [...holder.children].map((e) => `${e.className}:${e.textContent}`),
    holderLook: [holder.style.minHeight, holder.style.fontWeight],
    stream: `${stream.className}:${stream.textContent}`,
    button: [button.textContent, button.className, button.disabled],
    count: c.children.length,
  };
}));

const STATION_BUTTONS = ['#ready', '#unready', '#leave', '#toplay'];
const disabledOf = (page) => page.evaluate((ids) => ids.map((s) => document.querySelector(s).disabled), STATION_BUTTONS);

describe('station cards', { concurrency: true }, () => {
  test('show open, held, own, ready and streaming stations as plain text', async () => {
    const lobby = lobbyReply({
      phase: 'Match <3 & more',
      slots: {
        Red2: { user: 'bob', display_name: 'Bob <img src=x onerror="window.__pwned=1">', ready: true, robot: '<i>R&D</i>', auto: 'Left &amp; Right' },
        Blue1: { user: 'alice', display_name: 'Alice', ready: false, robot: 'Swerve', auto: '' },
        Blue2: { user: 'carl', display_name: '', ready: true, robot: null },
      },
      connected: ['Blue1'],
    });
    const fake = await lobbyServer({ me: { display_name: 'Alice', slot: 'Blue1' }, lobby });
    const { page, close } = await signedIn(env, fake, quiet);
    await waitText(page, '#phase', 'Match <3 & more');
    const open = {
      cls: 'slot red',
      name: ['b.:Red1', 'span.pill:', 'span.pill:no auto'],
      holder: 'open',
      holderParts: ['muted:open'],
      holderLook: ['22px', '600'],
      stream: 'muted:\u25CB not connected',
      button: ['Take this station', 'primary', false],
      count: 4,
    };
    assert.deepEqual(await cards(page), [
      open,
      {
        ...open,
        name: ['b.:Red2', 'span.pill:<i>R&D</i>', 'span.pill:Left &amp; Right'],
        holder: 'Bob <img src=x onerror="window.__pwned=1"> \u2713 ready',
        holderParts: ['ok:\u2713 ready'],
        button: ['Take this station', 'primary', true],
      },
      {
        ...open,
        cls: 'slot blue mine',
        name: ['b.:Blue1', 'span.pill:Swerve', 'span.pill:no auto'],
        holder: 'Alice',
        holderParts: [],
        stream: 'muted:\u25CF streaming',
        button: ['Your station', '', false],
      },
      { ...open, cls: 'slot blue', name: ['b.:Blue2', 'span.pill:', 'span.pill:no auto'], button: ['Take this station', 'primary', true] },
    ]);
    assert.equal(await page.evaluate(() => [document.querySelectorAll('#slots img, #slots i').length, window.__pwned]).then(JSON.stringify), '[0,null]');
    assert.deepEqual(await disabledOf(page), [false, false, false, false]);
    // The header keeps what the start check wrote.
    assert.equal(await text(page, '#whoami'), `Alice @ ${fake.url.slice(7)}`);
    await fake.close();
    await close();
  });

  test('the station buttons follow whether the user holds a station', async () => {
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake, quiet);
    for (const [me, disabled] of [
      [{ display_name: 'A', slot: 'Red1' }, false],
      [{ display_name: 'A', slot: null }, true],
      [{ display_name: 'A', slot: 'Blue2' }, false],
      [{ display_name: 'A', slot: '' }, true],
      [{ display_name: 'A', slot: 'Red2' }, false],
      [{ display_name: 'A' }, true],
    ]) {
      fake.route('GET /api/me', { json: me });
      await page.evaluate(() => refreshLobby());
      assert.deepEqual(await disabledOf(page), Array(4).fill(disabled), JSON.stringify(me));
      const mine = await page.$$eval('#slots > .mine', (l) => l.map((c) => c.firstChild.firstChild.textContent));
      assert.deepEqual(mine, me.slot ? [me.slot] : []);
    }
    await fake.close();
    await close();
  });
});

describe('refresh', { concurrency: true }, () => {
  test('the timer polls only while signed in with the lobby shown', async () => {
    const fake = await lobbyServer();
    const lobbyCalls = () => fake.sent('GET /api/lobby').length;
    const { page, close } = await signedIn(env, fake);
    let before = lobbyCalls();
    await fake.waitFor(() => lobbyCalls() > before, 3000);

    await page.click('#settings');
    await sleep(100);
    before = lobbyCalls();
    await sleep(2300);
    assert.equal(lobbyCalls(), before, 'server screen shown');

    await page.evaluate(() => { me = null; show('#s-lobby'); });
    await sleep(2300);
    assert.equal(lobbyCalls(), before, 'nobody signed in');
    await fake.close();
    await close();
  });

  test('the timer starts no refresh while its last one still waits; the user\'s own refresh goes out', async () => {
    const g = gate();
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake, { doubles: ['pollWatch'] });
    const lobbyFetches = () => page.evaluate(() => window.__fetches.filter((u) => u.endsWith('/api/lobby')).length);
    const asked = fake.sent('GET /api/lobby').length;
    fake.route('GET /api/lobby', { gate: g.promise, json: lobbyReply({ phase: 'late' }) });
    // Once the server holds a lobby request of the timer's, that refresh waits.
    await fake.waitFor(() => fake.sent('GET /api/lobby').length > asked);
    const polls = await page.evaluate(() => window.__polls);
    const waiting = await lobbyFetches();
    // Two more runs of the timer while it waits: nothing new is sent.
    await page.waitForFunction((n) => window.__polls >= n + 2, { timeout: 10000 }, polls);
    assert.equal(await lobbyFetches(), waiting);
    // A refresh of the user's own goes out beside the waiting one.
    await page.evaluate(() => { refreshLobby(); });
    assert.equal(await lobbyFetches(), waiting + 1);
    // Once the answer comes, the timer polls again.
    g.open();
    await waitText(page, '#phase', 'late');
    await page.waitForFunction((n) => window.__fetches.filter((u) => u.endsWith('/api/lobby')).length > n, { timeout: 5000 }, waiting + 1);
    await fake.close();
    await close();
  });

  test('asks for the lobby, then for the user, never together', async () => {
    const g = gate();
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake, quiet);
    const meCalls = fake.sent('GET /api/me').length;
    fake.route('GET /api/lobby', { gate: g.promise, json: lobbyReply({ phase: 'later' }) });
    const done = page.evaluate(() => refreshLobby());
    await fake.waitFor(() => fake.sent('GET /api/lobby').length === 2);
    await sleep(200);
    assert.equal(fake.sent('GET /api/me').length, meCalls);
    g.open();
    await done;
    assert.equal(fake.sent('GET /api/me').length, meCalls + 1);
    assert.equal(await text(page, '#phase'), 'later');
    await fake.close();
    await close();
  });

  test('a failed request redraws nothing', async () => {
    const fake = await lobbyServer({ me: { display_name: 'Alice', slot: 'Red1' }, lobby: lobbyReply({ phase: 'first' }) });
    const { page, close } = await signedIn(env, fake, quiet);
    const snapshot = () => page.evaluate((ids) => [document.querySelector('#slots').innerHTML, document.querySelector('#phase').textContent,
      ...ids.map((s) => document.querySelector(s).disabled)], STATION_BUTTONS);
    const shown = await snapshot();

    fake.route('GET /api/lobby', { status: 500, text: 'down' });
    fake.route('GET /api/me', { json: { display_name: 'Alice', slot: null } });
    const meCalls = fake.sent('GET /api/me').length;
    await page.evaluate(() => refreshLobby());
    assert.equal(fake.sent('GET /api/me').length, meCalls, 'no user query after a failed lobby query');
    assert.deepEqual(await snapshot(), shown);

    fake.route('GET /api/lobby', { json: lobbyReply({ phase: 'second' }) });
    fake.route('GET /api/me', { status: 401, json: { error: 'gone' } });
    await page.evaluate(() => refreshLobby());
    assert.deepEqual(await snapshot(), shown);
    assert.deepEqual(await page.evaluate(() => [lobby.phase, me.slot]), ['second', 'Red1']);
    assert.equal(await shownScreen(page), 's-lobby');
    await fake.close();
    await close();
  });
});

describe('station requests', { concurrency: true }, () => {
  test('claim, ready, not ready and leave send their bodies and redraw', async () => {
    const fake = await lobbyServer({ me: { display_name: 'Alice', slot: 'Blue1' }, lobby: lobbyReply({ slots: { Blue1: { user: 'alice', display_name: 'Alice' } } }) });
    const { page, close } = await signedIn(env, fake, quiet);
    const actions = [
      [() => page.click('#slots > div:nth-child(1) button'), 'POST /api/slot', '{"slot":"Red1"}'],
      [() => page.click('#slots > div:nth-child(3) button'), 'POST /api/slot', '{"slot":"Blue1"}'],
      [() => page.click('#ready'), 'POST /api/ready', '{"ready":true}'],
      [() => page.click('#unready'), 'POST /api/ready', '{"ready":false}'],
      [() => page.click('#leave'), 'POST /api/slot', '{"slot":null}'],
    ];
    for (const [act, key, body] of actions) {
      const n = fake.requests.length;
      await markCards(page);
      await act();
      await fake.waitFor((r) => r.length >= n + 3);
      await redrawn(page);
      const sent = fake.requests.slice(n, n + 3);
      assert.deepEqual(sent.map((r) => `${r.method} ${r.path}`), [key, 'GET /api/lobby', 'GET /api/me']);
      assert.equal(sent[0].body, body);
      assert.equal(sent[0].headers['content-type'], 'application/json');
      assert.equal(sent[0].headers.authorization, 'Bearer tok-1');
    }
    await fake.close();
    await close();
  });

  test('a refused claim raises an alert and leaves the lobby as it was', async () => {
    const fake = await lobbyServer({ routes: { 'POST /api/slot': { status: 409, json: { error: 'Red1 is held by <Bob>' } } } });
    const { page, dialogs, close } = await signedIn(env, fake, quiet);
    const n = fake.requests.length;
    await page.click('#slots > div:nth-child(1) button');
    await page.waitForFunction(() => true);
    await fake.waitFor((r) => r.length === n + 1);
    await sleep(300);
    assert.deepEqual(dialogs, ['Red1 is held by <Bob>']);
    assert.equal(fake.requests.length, n + 1);
    await fake.close();
    await close();
  });

  test('refused ready, not ready and leave show nothing and redraw nothing', async () => {
    const fake = await lobbyServer({ me: { display_name: 'Alice', slot: 'Red1' } });
    const { page, dialogs, close } = await signedIn(env, fake, quiet);
    fake.route('POST /api/ready', { status: 400, json: { error: 'no' } });
    fake.route('POST /api/slot', { status: 400, json: { error: 'no' } });
    for (const id of ['#ready', '#unready', '#leave']) {
      const n = fake.requests.length;
      await page.click(id);
      await fake.waitFor((r) => r.length === n + 1);
    }
    await sleep(300);
    assert.equal(fake.sent('GET /api/lobby').length, 1);
    assert.deepEqual(dialogs, []);
    assert.deepEqual(await disabledOf(page), [false, false, false, false]);
    await fake.close();
    await close();
  });
});

describe('demo and watching', { concurrency: true }, () => {
  test('the demo buttons report success, refusal and an empty answer', async () => {
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake, quiet);
    const parserMessage = await page.evaluate(() => { try { JSON.parse(''); } catch (e) { return e.message; } return null; });
    const cases = [
      ['#demo', 'POST /api/demo', { json: {} }, 'Demo started \u2014 watch a view.'],
      ['#demostop', 'POST /api/demo/stop', { json: {} }, 'Demo stopped.'],
      ['#demostop', 'POST /api/demo/stop', { status: 409, json: { error: 'No demo <running>' } }, 'No demo <running>'],
      ['#demo', 'POST /api/demo', { text: '' }, parserMessage],
      ['#demo', 'POST /api/demo', { status: 502, text: 'proxy', statusText: 'Bad Gateway' }, 'Bad Gateway'],
    ];
    for (const [button, key, reply, shown] of cases) {
      fake.route(key, reply);
      await page.$eval('#demomsg', (e) => { e.textContent = '-'; });
      await page.click(button);
      await waitText(page, '#demomsg', shown);
      const req = fake.sent(key).at(-1);
      assert.equal(req.body, '');
      assert.equal(req.headers['content-type'], 'application/json');
    }
    assert.equal(fake.sent('GET /api/lobby').length, 1, 'no refresh follows a demo action');
    assert.equal(await page.$$eval('#demomsg *', (l) => l.length), 0);

    // Two actions in quick succession: the answer that arrives last is shown.
    const slow = gate();
    fake.route('POST /api/demo', { gate: slow.promise, json: {} });
    fake.route('POST /api/demo/stop', { status: 500, json: { error: 'stop failed' } });
    await page.click('#demo');
    await page.click('#demostop');
    await waitText(page, '#demomsg', 'stop failed');
    slow.open();
    await waitText(page, '#demomsg', 'Demo started \u2014 watch a view.');
    await fake.close();
    await close();
  });

  test('watching opens the driver view on the chosen station without one of your own', async () => {
    const fake = await lobbyServer({ routes: { 'POST /api/offer': { status: 503, json: { error: 'no video' } } } });
    const { page, close } = await signedIn(env, fake, quiet);
    await page.select('#watchslot', 'Blue2');
    await page.click('#watch');
    assert.equal(await shownScreen(page), 's-play');
    await waitText(page, '#slot', 'watching Blue2');
    await fake.waitFor(() => fake.sent('POST /api/offer').length === 1);
    assert.equal(await page.evaluate(() => spectating), 'Blue2');

    // "Lobby" closes the session and redraws at once.
    const n = fake.sent('GET /api/lobby').length;
    await page.click('#back');
    assert.equal(await shownScreen(page), 's-lobby');
    assert.equal(await page.evaluate(() => [pc, input, events, document.querySelector('#v').srcObject].every((x) => x === null)), true);
    await fake.waitFor(() => fake.sent('GET /api/lobby').length === n + 1, 1000);
    assert.equal(await text(page, '#slot'), 'watching Blue2');
    await fake.close();
    await close();
  });
});

describe('against the stand-in server', () => {
  test('sign in, claim, ready and leave', async () => {
    const server = await startStandIn({ users: [{ username: 'ana', display_name: 'Ana <A&B>', password: 'correct horse' }] });
    const { page, dialogs, close } = await openPage(env.browser, env.base);
    try {
      await fill(page, '#server', server.url + '/');
      await page.click('#serverform button');
      await waitScreen(page, 's-login');

      await fill(page, '#u', 'ana');
      await fill(page, '#p', 'wrong');
      await page.click('#loginform button');
      await waitText(page, '#loginerr', /\S/);
      assert.equal(await shownScreen(page), 's-login');

      await fill(page, '#p', 'correct horse');
      await page.click('#loginform button');
      await waitScreen(page, 's-lobby');
      assert.equal(await text(page, '#loginerr'), '');
      assert.equal(await text(page, '#whoami'), `Ana <A&B> @ ${server.url.slice(7)}`);
      await page.waitForFunction(() => document.querySelectorAll('#slots > .slot').length === 4);
      assert.deepEqual(await disabledOf(page), [true, true, true, true]);

      // The timer redraws the cards every 2 s; click inside the page so the button cannot be replaced mid-click.
      await page.$eval('#slots > div:nth-child(2) button', (b) => b.click());
      await page.waitForFunction(() => document.querySelector('#slots > div:nth-child(2)').className === 'slot red mine');
      assert.deepEqual(await disabledOf(page), [false, false, false, false]);
      await page.click('#ready');
      await page.waitForFunction(() => document.querySelector('#slots > div:nth-child(2)').children[1].textContent === 'Ana <A&B> \u2713 ready');
      await page.click('#leave');
      await page.waitForFunction(() => !document.querySelector('#slots .mine'));
      assert.deepEqual(await disabledOf(page), [true, true, true, true]);
      assert.deepEqual(dialogs, []);

      await page.click('#logout');
      await waitScreen(page, 's-login');
      assert.equal(await page.evaluate(() => localStorage.getItem('qv.token')), null);
    } finally {
      await close();
      await server.close();
    }
  });
});
