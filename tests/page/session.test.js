'use strict';
// The driver-view session: the offer, the bar texts, packets as the server receives them, echoes
// and the statistics line, closing, and openings that a later one supersedes.
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { gate } = require('../js/http.js');
const { FakePeer } = require('../js/fake-peer.js');
const { text, waitText, gamepad, setPads, sleep } = require('../js/page.js');
const { useBrowser, lobbyServer, sessionServer, openSession, signedIn } = require('./fixtures.js');

const env = useBrowser();
const START = 9;
const doubles = { doubles: ['gamepads', 'rtc', 'quietLobby'] };

// A signed-in page, a fake peer and a fake server that answers offers through it.
async function setup(opts = {}) {
  const peer = await FakePeer.start();
  const fake = await sessionServer(peer, opts);
  const p = await signedIn(env, fake, doubles);
  return {
    ...p,
    peer,
    fake,
    async done() {
      await p.close();
      await peer.stop();
      await fake.close();
    },
  };
}

const livePcs = (page) => page.evaluate(() => window.__pcs.filter((x) => x.pc.signalingState !== 'closed').length);
const seqOf = (b) => b.readUInt16LE(2);

describe('opening', { concurrency: true }, () => {
  test('a driving offer: one video receiver, two data channels, no candidates', async () => {
    const s = await setup();
    await openSession(s.page);
    await waitText(s.page, '#conn', 'connected');
    const offers = s.fake.sent('POST /api/offer');
    const body = JSON.parse(offers[0].body);
    assert.deepEqual(Object.keys(body), ['type', 'sdp']);
    assert.equal(body.type, 'offer');
    assert.doesNotMatch(body.sdp, /a=candidate/);
    assert.match(body.sdp, /m=video[^]*a=recvonly[^]*m=application/);
    assert.equal(offers[0].headers['content-type'], 'application/json');
    const facts = await s.page.evaluate(() => ({
      pcs: window.__pcs.map((x) => x.args),
      transceivers: pc.getTransceivers().map((t) => [t.receiver.track.kind, t.direction]),
      input: [input.label, input.ordered, input.maxRetransmits, input.binaryType, input.negotiated],
      events: [events.label, events.ordered, events.maxRetransmits, events.negotiated],
      slot: document.querySelector('#slot').textContent,
      spectating,
    }));
    assert.deepEqual(facts, {
      pcs: [0],
      transceivers: [['video', 'recvonly']],
      input: ['input', false, 0, 'arraybuffer', false],
      events: ['events', true, null, false],
      slot: 'Alice \u00B7 Red1',
      spectating: null,
    });
    await sleep(500);
    assert.equal(s.fake.sent('POST /api/offer').length, 1, 'no second request for candidates');
    await s.done();
  });

  test('a watching offer names the station and asks to spectate', async () => {
    const s = await setup({ me: { display_name: 'Alice', slot: null } });
    await openSession(s.page, 'Blue2');
    const body = JSON.parse(s.fake.sent('POST /api/offer')[0].body);
    assert.deepEqual(Object.keys(body), ['type', 'sdp', 'slot', 'spectate']);
    assert.deepEqual([body.type, body.slot, body.spectate], ['offer', 'Blue2', true]);
    assert.equal(await text(s.page, '#slot'), 'watching Blue2');
    await s.done();
  });

  test('driving without a station stops before any peer connection', async () => {
    const fake = await lobbyServer({ me: { display_name: 'Bo <b>', slot: '' } });
    const { page, close } = await signedIn(env, fake, doubles);
    for (const arg of [null, '']) {
      await page.evaluate(() => { document.querySelector('#conn').textContent = '-'; });
      await page.evaluate((a) => connect(a), arg);
      assert.deepEqual([await text(page, '#slot'), await text(page, '#conn')], ['Bo <b> \u00B7 no station', 'claim a station first']);
    }
    assert.equal(fake.sent('POST /api/offer').length, 0);
    assert.deepEqual(await page.evaluate(() => [window.__pcs.length, pc, spectating]), [0, null, null]);
    await fake.close();
    await close();
  });

  test('a failed user query leaves the bar texts and makes no connection', async () => {
    const fake = await lobbyServer({ me: { display_name: 'Alice', slot: null } });
    const { page, close } = await signedIn(env, fake, doubles);
    await page.evaluate(() => connect(null));
    fake.route('GET /api/me', { status: 401, json: { error: 'expired' } });
    await page.evaluate(() => connect('Red2'));
    assert.deepEqual([await text(page, '#slot'), await text(page, '#conn')], ['Alice \u00B7 no station', 'claim a station first']);
    assert.deepEqual(await page.evaluate(() => [window.__pcs.length, spectating]), [0, 'Red2']);
    await fake.close();
    await close();
  });

  test('a refused offer leaves the session stalled, without statistics', async () => {
    const s = await setup({ routes: { 'POST /api/offer': { status: 500, json: { error: 'no video' } } } });
    await s.page.evaluate(() => connect(null));
    await s.fake.waitFor(() => s.fake.sent('POST /api/offer').length === 1);
    await sleep(1300);
    assert.deepEqual(await s.page.evaluate(() => [!!pc, pc.connectionState, document.querySelector('#conn').textContent,
      window.__intervals.size, document.querySelector('#stats').textContent]), [true, 'new', 'connecting\u2026', 0, '']);
    await s.done();
  });
});

describe('packets and echoes', { concurrency: true }, () => {
  test('the server receives the bytes of a packet for fixed inputs', async () => {
    const s = await setup();
    await openSession(s.page);
    await waitText(s.page, '#conn', 'connected');
    assert.equal(s.peer.packets().length, 0);
    // The pad: browser axis 1 is ly negated; buttons 0 and START give the mask 129.
    await s.page.evaluate((pad) => {
      const now = performance.now;
      performance.now = () => 1000.7;
      seq = 5;
      window.__pads = [pad];
      tickPads();
      performance.now = now;
    }, gamepad({ index: 0, axes: [0.5, 0.5, 1.2], pressed: [0, START], values: { 6: 0.25, 7: 0 } }));
    await s.peer.waitFor((p) => p.packets().length >= 1);
    assert.equal(s.peer.packets()[0].toString('hex'), 'B2 01 05 00 E8 03 00 00 00 40 01 C0 FF 7F 00 00 00 20 00 00 81 00'.replace(/ /g, '').toLowerCase());
    await s.done();
  });

  test('two bound pads send pairs in order; a missing gamepad1 leaves only gamepad2', async () => {
    const s = await setup();
    await setPads(s.page, [gamepad({ index: 0, pressed: [START] })]);
    await sleep(50);
    await setPads(s.page, [gamepad({ index: 0, axes: [-1, 0, 0, 0] }), gamepad({ index: 1, pressed: [START], axes: [0, 0, 1, 0] })]);
    await sleep(50);
    await openSession(s.page);
    await s.peer.waitFor((p) => p.packets().length >= 60);
    const sorted = s.peer.packets().slice().sort((a, b) => seqOf(a) - seqOf(b));
    const pairs = sorted.slice(seqOf(sorted[0]) % 2 === 0 ? 0 : 1);
    pairs.length -= pairs.length % 2;
    for (let i = 0; i < pairs.length; i += 1) {
      assert.equal(pairs[i].length, 22);
      assert.equal(pairs[i][0], 0xb2);
      assert.equal(seqOf(pairs[i]), seqOf(pairs[0]) + i, 'consecutive sequence numbers');
      assert.equal(pairs[i][1], 1 + (i % 2), 'gamepad1 before gamepad2');
      assert.equal(pairs[i].readInt16LE(i % 2 ? 12 : 8), i % 2 ? 32767 : -32767);
      assert.equal(pairs[i].readUInt16LE(20), i % 2 ? 128 : 0);
    }
    // The first packet of a tick and the second share the tick's time.
    assert.equal(pairs[0].readUInt32LE(4) <= pairs[1].readUInt32LE(4), true);

    // From the tick that no longer sees gamepad1's pad on, only gamepad2's packets go out.
    const from = await s.page.evaluate((pads) => { window.__pads = pads; tickPads(); return seq - 1; }, [null, gamepad({ index: 1 })]);
    const later = () => s.peer.packets().filter((b) => seqOf(b) >= from);
    await s.peer.waitFor(() => later().length >= 10);
    assert.deepEqual([...new Set(later().map((b) => b[1]))], [2]);

    // The session goes on behind the server screen.
    await s.page.click('#settings');
    const m = s.peer.packets().length;
    await s.peer.waitFor((p) => p.packets().length >= m + 10);
    await s.done();
  });

  test('a watching session sends no packets', async () => {
    const s = await setup();
    await setPads(s.page, [gamepad({ index: 0, pressed: [START] }), gamepad({ index: 1, pressed: [START] })]);
    await openSession(s.page, 'Red2');
    await waitText(s.page, '#conn', 'connected');
    const before = await s.page.evaluate(() => seq);
    await sleep(400);
    assert.deepEqual(await s.page.evaluate(() => [...bound]), [0, 1]);
    assert.equal(s.peer.packets().length, 0);
    assert.equal(await s.page.evaluate(() => seq), before);
    await s.done();
  });

  test('echoes count when 8 bytes or longer and 0 to 4999 ms old', async () => {
    const s = await setup();
    await openSession(s.page);
    const clock = 100000;
    await s.page.evaluate((c) => { performance.now = () => c + 0.9; }, clock);
    const echo = (sent, length = 8) => {
      const b = Buffer.alloc(length);
      b[0] = 0x55;
      if (length >= 8) b.writeUInt32LE(sent, 4);
      return b;
    };
    const messages = [
      echo(clock - 3), echo(clock + 1), echo(clock - 5000), echo(clock - 4999), echo(clock, 22),
      echo(clock - 1, 7).fill(0, 0, 4), 'not binary', echo(0xffffffff),
    ];
    for (const m of messages) await s.peer.send('input', m);
    await s.peer.send('input', echo(clock - 42, 30));
    await s.page.waitForFunction(() => rtts.includes(42));
    await sleep(100);
    assert.deepEqual((await s.page.evaluate(() => rtts.slice())).sort((a, b) => a - b), [0, 3, 42, 4999]);

    // The 201st accepted time pushes out the oldest; the times outlive the session.
    await s.page.evaluate(() => { rtts.splice(0, rtts.length, ...Array.from({ length: 200 }, (_, i) => 1000 + i)); });
    await s.peer.send('input', echo(clock - 7));
    await s.page.waitForFunction(() => rtts[rtts.length - 1] === 7);
    assert.deepEqual(await s.page.evaluate(() => [rtts.length, rtts[0]]), [200, 1001]);
    await s.page.evaluate(() => { disconnect(); });
    assert.deepEqual(await s.page.evaluate(() => [rtts.length, rtts[199]]), [200, 7]);
    await s.done();
  });
});

describe('statistics', { concurrency: true }, () => {
  test('the line shows the median round-trip time', async () => {
    const s = await setup();
    await openSession(s.page);
    await s.peer.setEcho(false);
    for (const [times, median] of [[[], '-'], [[12], '12'], [[9, 5], '9'], [[9, 5, 7], '7'], [[40, 3, 3, 100], '40']]) {
      await s.page.evaluate((t) => { rtts.splice(0, rtts.length, ...t); }, times);
      await waitText(s.page, '#stats', ` fps \u00B7 dropped 0 \u00B7 input rtt ${median} ms \u00B7 decoder  `);
    }
    assert.equal(await s.page.evaluate(() => window.__intervals.size), 1);
    await s.done();
  });

  test('the video report fills frame rate, drops and decoder', async () => {
    const s = await setup();
    await openSession(s.page);
    const cases = [
      [[{ type: 'inbound-rtp', kind: 'video', framesPerSecond: 0, framesDropped: 3, decoderImplementation: 'libvpx' }], ' fps \u00B7 dropped 3 \u00B7 input rtt - ms \u00B7 decoder  libvpx'],
      [[{ type: 'inbound-rtp', kind: 'video', framesPerSecond: 29.5, powerEfficientDecoder: true, decoderImplementation: 'D3D11' }], '29.5 fps \u00B7 dropped 0 \u00B7 input rtt - ms \u00B7 decoder HW D3D11'],
      [[{ type: 'inbound-rtp', kind: 'video', framesPerSecond: 30, framesDropped: 1, powerEfficientDecoder: false },
        { type: 'inbound-rtp', kind: 'audio', framesPerSecond: 99 }, { type: 'transport', framesPerSecond: 98 }], '30 fps \u00B7 dropped 1 \u00B7 input rtt - ms \u00B7 decoder SW '],
      [[{ type: 'inbound-rtp', kind: 'video', framesPerSecond: 30, framesDropped: 9, decoderImplementation: 'a' },
        { type: 'inbound-rtp', kind: 'video', framesPerSecond: 24 }], '24 fps \u00B7 dropped 0 \u00B7 input rtt - ms \u00B7 decoder  '],
    ];
    for (const [entries, line] of cases) {
      const shown = await s.page.evaluate(async (list) => {
        rtts.length = 0;
        pc.getStats = async () => new Map(list.map((e, i) => [`s${i}`, e]));
        await statsTick();
        return document.querySelector('#stats').textContent;
      }, entries);
      assert.equal(shown, line);
    }
    // A failed statistics request leaves the line.
    assert.equal(await s.page.evaluate(async () => {
      pc.getStats = async () => { throw new Error('gone'); };
      await statsTick();
      return document.querySelector('#stats').textContent;
    }), cases[3][1]);
    await s.done();
  });

  test('a streamed video shows its frame rate', async () => {
    const s = await setup({ video: true });
    await openSession(s.page);
    await waitText(s.page, '#stats', /^\d+(\.\d+)? fps · dropped \d+ · input rtt - ms · decoder /);
    assert.equal(await s.page.evaluate(() => document.querySelector('#v').srcObject.getVideoTracks().length), 1);
    await s.done();
  });
});

describe('closing', { concurrency: true }, () => {
  test('"Lobby" closes the session and keeps the bar texts', async () => {
    const s = await setup();
    await openSession(s.page);
    await waitText(s.page, '#conn', 'connected');
    await waitText(s.page, '#stats', /input rtt/);
    const bar = await s.page.evaluate(() => ['#slot', '#conn', '#stats'].map((q) => document.querySelector(q).textContent));
    await s.page.click('#back');
    const after = await s.page.evaluate(() => ({
      session: [pc, input, events, document.querySelector('#v').srcObject],
      closed: window.__pcs.map((x) => x.pc.signalingState),
      timers: window.__intervals.size,
    }));
    assert.deepEqual(after, { session: [null, null, null, null], closed: ['closed'], timers: 0 });
    await sleep(1200);
    assert.deepEqual(await s.page.evaluate(() => ['#slot', '#conn', '#stats'].map((q) => document.querySelector(q).textContent)), bar);
    await s.done();
  });

  test('an opening superseded while it waits leaves no second connection or timer', async () => {
    const g = gate();
    const s = await setup();
    // 1: "Lobby" while the opening waits for the user query.
    s.fake.route('GET /api/me', { gate: g.promise, json: { display_name: 'Alice', slot: 'Red1' } });
    await s.page.evaluate(() => { connect(null); });
    await s.fake.waitFor(() => s.fake.sent('GET /api/me').length >= 3);
    await s.page.evaluate(() => disconnect());
    g.open();
    await sleep(300);
    assert.deepEqual(await s.page.evaluate(() => [window.__pcs.length, window.__intervals.size, pc]), [0, 0, null]);

    // 2: a new opening while the first waits for its offer's answer.
    const first = gate();
    let offers = 0;
    s.fake.route('GET /api/me', { json: { display_name: 'Alice', slot: 'Red1' } });
    s.fake.route('POST /api/offer', async (req) => {
      offers += 1;
      if (offers === 1) await first.promise;
      return { json: { sdp: await s.peer.answer(JSON.parse(req.body).sdp) } };
    });
    await s.page.evaluate(() => { connect(null); });
    await s.fake.waitFor(() => s.fake.sent('POST /api/offer').length === 1);
    await openSession(s.page, 'Blue1');
    first.open();
    await sleep(500);
    assert.equal(await livePcs(s.page), 1);
    assert.deepEqual(await s.page.evaluate(() => [window.__pcs.length, window.__pcs[1].pc === pc, window.__intervals.size, spectating]), [2, true, 1, 'Blue1']);
    await waitText(s.page, '#conn', 'connected');
    assert.equal(await text(s.page, '#slot'), 'watching Blue1');
    await s.done();
  });

  test('fullscreen asks for the whole page', async () => {
    const fake = await lobbyServer();
    const { page, close } = await signedIn(env, fake, doubles);
    await page.evaluate(() => show('#s-play'));
    await page.click('#fs');
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 3000 });
    await fake.close();
    await close();
  });
});
