'use strict';
// Match messages on the "events" channel (NECTAR button, notices, cues and their tones), the
// NECTAR request and the match buttons.
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { gate } = require('../js/http.js');
const { FakePeer } = require('../js/fake-peer.js');
const { waitText, sleep } = require('../js/page.js');
const { useBrowser, lobbyServer, sessionServer, openSession, signedIn } = require('./fixtures.js');

const env = useBrowser();
const doubles = { doubles: ['audio', 'rtc', 'quietLobby'] };

// Records every toast call in window.__toasts as [text, ms], ms 'default' when not given.
const recordToasts = (page) => page.evaluate(() => {
  window.__toasts = [];
  const real = toast;
  toast = (t, ms) => { window.__toasts.push([t, ms === undefined ? 'default' : ms]); real(t, ms); };
});
const toasts = (page) => page.evaluate(() => window.__toasts);

async function session(watch = null) {
  const peer = await FakePeer.start();
  const fake = await sessionServer(peer);
  const p = await signedIn(env, fake, doubles);
  await openSession(p.page, watch);
  await recordToasts(p.page);
  return {
    ...p,
    peer,
    fake,
    // Sends the messages on "events", then one marker notice, and waits for the marker's toast,
    // so that every message before it has been handled.
    async events(...messages) {
      for (const m of messages) await peer.send('events', typeof m === 'string' || Buffer.isBuffer(m) ? m : JSON.stringify(m));
      await peer.send('events', JSON.stringify({ type: 'notice', text: '#marker' }));
      await p.page.waitForFunction(() => window.__toasts.some((t) => t[0] === '#marker'));
      await p.page.evaluate(() => { window.__toasts = window.__toasts.filter((t) => t[0] !== '#marker'); });
    },
    async done() {
      await p.close();
      await peer.stop();
      await fake.close();
    },
  };
}

const nectar = (page) => page.$eval('#nectar', (b) => [b.hidden, b.textContent, b.disabled]);

describe('state messages', { concurrency: true }, () => {
  test('the NECTAR button shows the counts; only nectar_allowed decides', async () => {
    const s = await session();
    assert.deepEqual(await nectar(s.page), [true, 'Enter NECTAR', false]);
    for (const [raw, shown] of [
      ['{"type":"state","nectar_allowed":0,"nectar_left":3}', [false, 'Enter NECTAR (0 allowed \u00B7 3 left)', true]],
      ['{"type":"state","nectar_allowed":2.0,"nectar_left":0,"extra":[1]}', [false, 'Enter NECTAR (2 allowed \u00B7 0 left)', false]],
      ['{"type":"state","nectar_allowed":-1,"nectar_left":1.5}', [false, 'Enter NECTAR (-1 allowed \u00B7 1.5 left)', true]],
    ]) {
      await s.events(raw);
      assert.deepEqual(await nectar(s.page), shown);
    }
    // It stays shown after the session closes and in the next one.
    await s.page.click('#back');
    assert.deepEqual(await nectar(s.page), [false, 'Enter NECTAR (-1 allowed \u00B7 1.5 left)', true]);
    await s.done();
  });

  test('a state notice is shown once until it changes, across sessions', async () => {
    const s = await session();
    const state = (notice) => ({ type: 'state', nectar_allowed: 1, nectar_left: 1, ...(notice === undefined ? {} : { notice }) });
    assert.equal(await s.page.evaluate(() => '__lastNotice' in window), false, 'absent at load');
    await s.events(state('A'), state('A'));
    assert.deepEqual(await toasts(s.page), [['A', 2000]]);
    await s.events(state(), state(''), state('A'));
    assert.deepEqual(await toasts(s.page), [['A', 2000]]);
    await s.events(state('B'), state('A'));
    assert.deepEqual(await toasts(s.page), [['A', 2000], ['B', 2000], ['A', 2000]]);
    // A notice message with the same text is shown all the same and leaves the stored notice.
    await s.events({ type: 'notice', text: 'A' }, state('A'));
    assert.deepEqual((await toasts(s.page)).slice(3), [['A', 'default']]);
    assert.equal(await s.page.evaluate(() => window.__lastNotice), 'A');
    await s.events(state('A'));
    assert.equal((await toasts(s.page)).length, 4, 'the stored notice is still A');

    await openSession(s.page);
    await s.events(state('A'), { type: 'notice', text: '<i>free</i> text' });
    assert.deepEqual((await toasts(s.page)).slice(4), [['<i>free</i> text', 'default']]);
    assert.equal(await s.page.$$eval('#toast *', (l) => l.length), 0);
    await s.done();
  });
});

describe('cues and tones', { concurrency: true }, () => {
  test('each cue raises its toast and plays its tones', async () => {
    const s = await session('Red1');
    const cues = [
      ['CountdownStart', '3\u2026 2\u2026 1\u2026', [[880, 120, 0], [880, 120, 1000], [880, 120, 2000], [1320, 400, 3000]]],
      ['AutoStart', 'AUTO \u2014 hands off!', []],
      ['AutoEnd', 'AUTO over', [[440, 600, 0]]],
      ['TeleopStart', 'DRIVERS: GO!', [[1046, 150, 0], [1318, 150, 170], [1568, 300, 340]]],
      ['EndgameUnlocked', 'FLOWER ownership unlocked', [[660, 200, 0], [880, 200, 220]]],
      ['Final20', '20 seconds', [[300, 900, 0, 'sawtooth', 0.12]]],
      ['MatchEnd', 'MATCH OVER', [[220, 1200, 0, 'square', 0.2]]],
      ['Settled', 'Final score', []],
      ['Staged', 'Match staged', []],
      ['Reset', 'Field reset', []],
      ['Nonsense', null, []],
      ['toString', null, []],
    ];
    // The first tone makes the audio context, which takes a while; make it before timing tones.
    assert.equal(await s.page.evaluate(() => { beep(100, 1); return [window.__audio.contexts, typeof actx]; }).then(JSON.stringify), '[1,"object"]');
    for (const [cue, shown, tones] of cues) {
      await s.page.evaluate(() => { window.__toasts = []; window.__audio.tones = []; });
      await s.events({ type: 'cue', cue });
      if (tones.length) await s.page.waitForFunction((n) => window.__audio.tones.length >= n, { timeout: 15000 }, tones.length);
      await sleep(150);
      assert.deepEqual(await toasts(s.page), shown ? [[shown, 'default']] : [], cue);
      const played = await s.page.evaluate(() => window.__audio.tones);
      assert.deepEqual(played.map((t) => [t.freq, t.type, Number(t.gain.toFixed(3))]),
        tones.map(([f, , , type = 'square', gain = 0.15]) => [f, type, gain]), cue);
      // The stop time is read against the running audio clock, so allow for its advance.
      played.forEach((t, i) => assert.ok(Math.abs(t.ms - tones[i][1]) <= 30, `${cue} tone ${i} lasts ${t.ms} ms`));
      // The start times, as the page schedules them.
      const starts = await s.page.evaluate((name) => {
        const real = window.setTimeout;
        const delays = [];
        window.setTimeout = (fn, ms) => { delays.push(ms); return 0; };
        try { playCue(name); } finally { window.setTimeout = real; }
        return delays;
      }, cue);
      assert.deepEqual(starts, tones.map((t) => t[2]), cue);
    }
    assert.equal(await s.page.evaluate(() => window.__audio.contexts), 1);
    await s.done();
  });

  test('messages it cannot use leave no trace', async () => {
    const s = await session();
    await s.events(Buffer.from('{"type":"cue","cue":"MatchEnd"}'), 'not json', 'null', '7', '"cue"', '[]',
      { type: 'enter_nectar' }, { type: 'bogus', text: 'x' }, { cue: 'MatchEnd' }, { type: 'cue' });
    assert.deepEqual(await toasts(s.page), []);
    assert.deepEqual(await s.page.evaluate(() => [window.__audio.tones.length, '__lastNotice' in window]), [0, false]);
    assert.deepEqual(await nectar(s.page), [true, 'Enter NECTAR', false]);
    await s.events({ type: 'cue', cue: 'MatchEnd' });
    assert.deepEqual(await toasts(s.page), [['MATCH OVER', 'default']]);
    assert.equal(await s.page.evaluate(() => events.readyState), 'open');
    // None of them stored a notice: a state with the text of one is shown.
    await s.events({ type: 'state', nectar_allowed: 0, nectar_left: 0, notice: 'x' });
    assert.deepEqual((await toasts(s.page)).slice(1), [['x', 2000]]);
    await s.done();
  });
});

describe('NECTAR request', { concurrency: true }, () => {
  test('a click sends enter_nectar on an open channel only', async () => {
    const s = await session('Blue1');
    await s.events({ type: 'state', nectar_allowed: 1, nectar_left: 2 });
    await s.page.click('#nectar');
    await s.peer.waitFor((p) => p.messages.some((m) => m.label === 'events'));
    assert.deepEqual(s.peer.messages.filter((m) => m.label === 'events'), [{ label: 'events', text: '{"type":"enter_nectar"}' }]);
    assert.deepEqual(await nectar(s.page), [false, 'Enter NECTAR (1 allowed \u00B7 2 left)', false]);

    // After "Lobby", a new opening whose channel is not open yet sends nothing.
    await s.page.click('#back');
    s.fake.route('POST /api/offer', { hang: true });
    await s.page.evaluate(() => { show('#s-play'); connect(null); });
    await s.fake.waitFor(() => s.fake.sent('POST /api/offer').length === 2);
    await s.page.click('#nectar');
    await s.page.evaluate(() => { disconnect(); });
    await s.page.click('#nectar');
    await sleep(300);
    assert.equal(s.peer.messages.filter((m) => m.label === 'events').length, 1);
    await s.done();
  });
});

describe('match buttons', { concurrency: true }, () => {
  test('start and reset post their command and toast the outcome, buttons held meanwhile', async () => {
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake, doubles);
    await page.evaluate(() => show('#s-play'));
    await recordToasts(page);
    const buttons = () => page.evaluate(() => [document.querySelector('#match-reset').disabled, document.querySelector('#match-start').disabled]);
    const cases = [
      ['#match-start', { json: {} }, '{"cmd":"start"}', ['Starting match\u2026', 'default']],
      ['#match-reset', { json: {} }, '{"cmd":"reset"}', ['Match reset. Click Start when ready.', 'default']],
      ['#match-start', { status: 409, json: { error: 'Match already <running>' } }, '{"cmd":"start"}', ['Match already <running>', 5000]],
      ['#match-reset', { status: 500, text: 'oops', statusText: 'Internal Server Error' }, '{"cmd":"reset"}', ['Internal Server Error', 5000]],
    ];
    for (const [button, reply, body, shown] of cases) {
      const g = gate();
      fake.route('POST /api/match', { ...reply, gate: g.promise });
      const n = fake.sent('POST /api/match').length;
      await page.click(button);
      await fake.waitFor(() => fake.sent('POST /api/match').length === n + 1);
      assert.deepEqual(await buttons(), [true, true]);
      await page.click('#match-start');
      await page.click('#match-reset');
      g.open();
      await page.waitForFunction(() => window.__toasts.length > 0);
      assert.deepEqual(await buttons(), [false, false]);
      assert.equal(fake.sent('POST /api/match').length, n + 1, 'no second command while one is in flight');
      assert.equal(fake.sent('POST /api/match').at(-1).body, body);
      assert.deepEqual(await page.evaluate(() => window.__toasts.splice(0)), [shown]);
    }
    await waitText(page, '#toast', 'Internal Server Error');
    await fake.close();
    await close();
  });
});
