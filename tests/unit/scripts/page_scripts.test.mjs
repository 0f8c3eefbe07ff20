// The shell's two page scripts as the build filled them in, run in node's vm: the bridge script in
// the page's world and the transport in a world of its own, on a fake window with one clock, and a
// fake platform hook that records what the transport sends the shell.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const built = process.env.ZEPHRIK_FILLED_SCRIPTS;
if (!built) throw new Error('ZEPHRIK_FILLED_SCRIPTS names no folder of filled scripts');
const SHELL_INIT = readFileSync(path.join(built, 'shell_init.js'), 'utf8');
const TRANSPORT = readFileSync(path.join(built, 'transport.js'), 'utf8');

const KEY = '0123456789abcdef0123456789abcdef';
const DOC = '00112233445566778899aabbccddeeff'; // the id that the fake random bytes make
const PAGE = 'zephrik://zephrik.localhost';
const LIMIT = 1048576; // the most the shell reads of a message, in UTF-8
const PART = 82; // what the transport writes for a call's closing brace: ,"key":"…","doc":"…"}
const MAX_CALL = LIMIT - PART;
const PLACEHOLDERS = /@[A-Z0-9_]+@/g;

const TOO_LARGE = 'Command x refused: the call comes to more than the 1048576 bytes of UTF-8 the shell reads';
const OVER_BUDGET = 'Command x refused: the page has made 1000 calls or 2097152 bytes of calls within a second, ' +
  'the most the shell takes; try again in a second';
const tooDeep = (depth) => `Command x refused: the call is nested ${depth} levels deep, more than the 128 levels the shell reads`;

const opening = (origin = PAGE, doc = DOC) => `{"opened":"${doc}","origin":${JSON.stringify(origin)},"key":"${KEY}"}`;
const framed = (text) => `${text.slice(0, -1)},"key":"${KEY}","doc":"${DOC}"}`;

function fakeClock() {
  let now = 0;
  let order = 0;
  const timers = [];
  return {
    now: () => now,
    setTimeout(fn, ms = 0) {
      timers.push({ at: now + ms, order: order++, fn });
      return order;
    },
    // Moves `ms` on, running each timer when its time comes.
    advance(ms) {
      const end = now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at || a.order - b.order);
        if (!timers.length || timers[0].at > end) break;
        const timer = timers.shift();
        now = timer.at;
        timer.fn();
      }
      now = end;
    },
  };
}

// One document: the transport's world, loaded first as the shell injects it, applied to a fake
// platform hook as a backend applies it; the page's world with the bridge script (unless `bridge`
// is false); the messages posted in the window, dispatched to both worlds when the test delivers.
function open({ origin = PAGE, channelUp = true, bridge = true } = {}) {
  const clock = fakeClock();
  const queue = [];
  const sent = []; // what the platform's hook sent the shell
  const calls = []; // the calls the bridge script posted
  let mostEncoded = 0;
  class Encoder extends TextEncoder {
    encodeInto(text, into) {
      const done = super.encodeInto(text, into);
      mostEncoded = Math.max(mostEncoded, done.written);
      return done;
    }
  }
  const world = () => {
    const listeners = [];
    const window = {
      location: { origin },
      performance: { now: clock.now },
      setTimeout: clock.setTimeout,
      TextEncoder: Encoder,
      crypto: {
        getRandomValues(bytes) {
          bytes.forEach((_, i) => { bytes[i] = i * 17; });
          return bytes;
        },
      },
      postMessage(data) { queue.push(structuredClone(data)); },
      addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
    };
    window.window = window;
    vm.createContext(window);
    // The window as its own scripts see it, which is what the browser names as a message's source.
    return { window, self: vm.runInContext('window', window), listeners };
  };
  const transport = world();
  const page = world();
  page.window.postMessage = (data) => {
    if (data && data.zephrikCall !== undefined) calls.push(data.zephrikCall);
    queue.push(structuredClone(data));
  };

  let ready = null;
  const send = (text) => { sent.push(text); };
  transport.window.platformHook = (r) => {
    ready = r;
    if (channelUp) ready(send);
  };
  const withKey = TRANSPORT.replaceAll('@INVOKE_KEY@', KEY);
  assert.doesNotMatch(withKey, PLACEHOLDERS);
  vm.runInContext(withKey + '(' + 'function (ready) { window.platformHook(ready); }' + ');', transport.window);
  if (bridge) vm.runInContext(SHELL_INIT, page.window);

  const rig = {
    sent,
    calls,
    internals: page.window.__BRIDGE_INTERNALS__,
    mostEncoded: () => mostEncoded,
    // Every message posted so far, dispatched as the browser dispatches them.
    deliver() {
      while (queue.length) {
        const data = queue.shift();
        for (const { self, listeners } of [transport, page]) {
          for (const listener of listeners) listener({ isTrusted: true, source: self, data });
        }
      }
    },
    // An event in the transport's world, which the browser did not dispatch from this window.
    dispatch(data, { isTrusted = true, fromHere = true } = {}) {
      const source = fromHere ? transport.self : {};
      for (const listener of transport.listeners) listener({ isTrusted, source, data });
    },
    // The page's own window.postMessage, delivered.
    post(...all) {
      for (const data of all) page.window.postMessage(data, '*');
      rig.deliver();
    },
    channelUp(platformSend = send) { ready(platformSend); },
    advance(ms) {
      rig.deliver();
      clock.advance(ms);
    },
  };
  return rig;
}

// A document whose opening has crossed; `sent` then holds only what follows.
function opened(options) {
  const rig = open(options);
  rig.deliver();
  assert.deepEqual(rig.sent, [opening()]);
  rig.sent.length = 0;
  return rig;
}

// A call through the bridge: whether it went to the transport, and if not, its refusal.
async function call(rig, cmd, args) {
  const before = rig.calls.length;
  const refused = rig.internals.invoke(cmd, args).catch((why) => why);
  if (rig.calls.length > before) return { posted: true };
  return { posted: false, refusal: await refused };
}

// `bytes` bytes of padding in UTF-8, ending in `unit`s of `unitBytes` bytes each.
function padding(bytes, unit, unitBytes) {
  const units = Math.floor(bytes / unitBytes);
  return 'x'.repeat(bytes - units * unitBytes) + unit.repeat(units);
}

test('the build fills in every placeholder but the transport\'s key', () => {
  assert.deepEqual(SHELL_INIT.match(PLACEHOLDERS), null);
  assert.deepEqual([...new Set(TRANSPORT.match(PLACEHOLDERS))], ['@INVOKE_KEY@']);
});

describe('the opening', () => {
  test('the first message opens the document with its id, its own origin and the key', () => {
    for (const origin of [PAGE, 'null', 'http://127.0.0.1:8080']) {
      const rig = open({ origin });
      assert.equal(rig.internals.document, DOC);
      assert.deepEqual(rig.sent, []);
      rig.deliver();
      assert.deepEqual(rig.sent, [opening(origin)], origin);
    }
  });

  test('nothing but a trusted opening from this window, with an id of 32 hex digits, opens', () => {
    const forged = 'a'.repeat(32);
    const cases = [
      ['a trusted opening from this window, first', { zephrikOpen: forged }, {}, forged],
      ['an event the page dispatched itself', { zephrikOpen: forged }, { isTrusted: false }],
      ['a message from another window', { zephrikOpen: forged }, { fromHere: false }],
      ['an id of 31 digits', { zephrikOpen: 'a'.repeat(31) }],
      ['an id of 33 digits', { zephrikOpen: 'a'.repeat(33) }],
      ['an id in capitals', { zephrikOpen: 'A'.repeat(32) }],
      ['an id that is not hex', { zephrikOpen: 'g'.repeat(32) }],
      ['an id and a line break', { zephrikOpen: 'a'.repeat(32) + '\n' }],
      ['an id that is a number', { zephrikOpen: 12345 }],
      ['a call', { zephrikCall: '{"cmd":"x","id":1}' }],
      ['a text', 'a'.repeat(32)],
      ['null', null],
    ];
    for (const [name, data, how, opens = DOC] of cases) {
      const rig = open();
      rig.dispatch(data, how);
      rig.deliver();
      assert.deepEqual(rig.sent, [opening(PAGE, opens)], name);
    }
  });

  test('a second opening is ignored: the document stays the one first opened', () => {
    const rig = opened();
    rig.post({ zephrikOpen: 'f'.repeat(32) }, { zephrikCall: '{"id":1}' });
    assert.deepEqual(rig.sent, [framed('{"id":1}')]);
  });
});

describe('the call\'s framing', () => {
  test('the key and the document take the place of the closing brace, last; a text ending otherwise is dropped', () => {
    const cases = [
      ['a call', '{"cmd":"x","args":{},"id":1}', framed('{"cmd":"x","args":{},"id":1}')],
      ['a call that names a key and a document of its own', `{"key":"forged","doc":"${'f'.repeat(32)}","id":1}`,
        `{"key":"forged","doc":"${'f'.repeat(32)}","id":1,"key":"${KEY}","doc":"${DOC}"}`],
      ['a space after the brace', '{"id":1} ', null],
      ['a line break after the brace', '{"id":1}\n', null],
      ['an empty text', '', null],
      ['not a text', 125, null],
    ];
    for (const [name, text, message] of cases) {
      const rig = opened();
      rig.post({ zephrikCall: text });
      assert.deepEqual(rig.sent, message === null ? [] : [message], name);
    }
  });

  test('a call through the bridge crosses framed, with empty arguments when it has none', () => {
    const rig = opened();
    rig.internals.invoke('plugin:app|version');
    rig.internals.invoke('plugin:event|emit', { event: 'e', payload: [1, '€'] });
    rig.deliver();
    assert.deepEqual(rig.sent, [
      framed('{"cmd":"plugin:app|version","args":{},"id":1}'),
      framed('{"cmd":"plugin:event|emit","args":{"event":"e","payload":[1,"€"]},"id":2}'),
    ]);
  });
});

describe('the size limit', () => {
  // [what the padding is made of, the character, its bytes in the text]
  const units = [
    ['ASCII', 'x', 1],
    ['a three-byte character', '€', 3],
    ['a four-byte character, two UTF-16 units', '😀', 4],
  ];

  test('the bridge refuses a call that would come to more than the shell reads, the transport\'s part added', async () => {
    // A lone surrogate comes to the six characters of its escape in the call's JSON.
    const frame = JSON.stringify({ cmd: 'x', args: { p: '' }, id: 1 }).length;
    for (const [what, unit, bytes] of [...units, ['a lone surrogate', '\ud800', 6]]) {
      for (const size of [MAX_CALL - 1, MAX_CALL, MAX_CALL + 1]) {
        const name = `${what}, ${size - MAX_CALL} from the limit`;
        const rig = opened();
        const got = await call(rig, 'x', { p: padding(size - frame, unit, bytes) });
        assert.ok(rig.mostEncoded() <= MAX_CALL, name);
        if (size > MAX_CALL) {
          assert.deepEqual(got, { posted: false, refusal: TOO_LARGE }, name);
        } else {
          assert.deepEqual(got, { posted: true }, name);
          assert.equal(Buffer.byteLength(rig.calls[0]), size, name);
          rig.deliver();
          assert.equal(Buffer.byteLength(rig.sent[0]), size + PART, name);
        }
      }
    }
  });

  test('the transport drops a message past the limit, counting a lone surrogate as three bytes, and encodes no more', () => {
    const frame = '{"p":""}'.length;
    for (const [what, unit, bytes] of [...units, ['a lone surrogate', '\ud800', 3]]) {
      for (const size of [MAX_CALL - 1, MAX_CALL, MAX_CALL + 1, 2 * LIMIT]) {
        const name = `${what}, ${size - MAX_CALL} from the limit`;
        const rig = opened();
        rig.post({ zephrikCall: `{"p":"${padding(size - frame, unit, bytes)}"}` });
        assert.equal(rig.sent.length, size <= MAX_CALL ? 1 : 0, name);
        if (size <= MAX_CALL) assert.equal(Buffer.byteLength(rig.sent[0]), size + PART, name);
        assert.ok(rig.mostEncoded() <= LIMIT, name);
      }
    }
  });
});

describe('the nesting limit', () => {
  test('the bridge refuses a call nested deeper than the shell reads; brackets in strings do not count', async () => {
    const nested = (levels, inner = []) => {
      let value = inner;
      for (let i = 1; i < levels; i++) value = [value];
      return value;
    };
    // The call's own object is one level; its arguments add theirs.
    const cases = [
      ['128 levels', nested(127), null],
      ['129 levels', nested(128), tooDeep(129)],
      ['a string of brackets', { s: '['.repeat(500) }, null],
      ['brackets after an escaped quote', { s: '"' + '['.repeat(500) }, null],
      ['129 levels after a string that ends in a backslash', { s: 'a\\', n: nested(127) }, tooDeep(129)],
    ];
    for (const [name, args, refusal] of cases) {
      const rig = opened();
      assert.deepEqual(await call(rig, 'x', args), refusal === null ? { posted: true } : { posted: false, refusal }, name);
    }
  });
});

describe('the page\'s budget', () => {
  test('1,000 calls pass within a second that the first begins; the next is refused until its timer task', async () => {
    const rig = opened();
    const calls = async (n) => {
      for (let i = 0; i < n; i++) assert.deepEqual(await call(rig, 'x'), { posted: true });
    };
    await calls(1);
    rig.advance(500);
    await calls(999);
    assert.deepEqual(await call(rig, 'x'), { posted: false, refusal: OVER_BUDGET });
    rig.advance(499);
    assert.deepEqual(await call(rig, 'x'), { posted: false, refusal: OVER_BUDGET });
    rig.advance(1);
    // A new second, from this call on: the calls of the one before renew nothing within it.
    await calls(1000);
    rig.advance(500);
    assert.deepEqual(await call(rig, 'x'), { posted: false, refusal: OVER_BUDGET });
    rig.advance(500);
    await calls(1);
    assert.equal(rig.calls.length, 2001);
  });

  test('2 MiB of calls pass within a second, each counted with the transport\'s part', async () => {
    const rig = opened();
    const frame = JSON.stringify({ cmd: 'x', args: { p: '' }, id: 1 }).length;
    const largest = { p: padding(MAX_CALL - frame, 'x', 1) };
    assert.deepEqual(await call(rig, 'x', largest), { posted: true });
    assert.deepEqual(await call(rig, 'x', largest), { posted: true });
    assert.deepEqual(await call(rig, 'x'), { posted: false, refusal: OVER_BUDGET });
    rig.advance(1000);
    assert.deepEqual(await call(rig, 'x'), { posted: true });
  });
});

describe('the transport\'s budget', () => {
  // Posts `n` messages of `text` at once, and says how many crossed.
  const burst = (rig, n, text) => {
    const before = rig.sent.length;
    rig.post(...Array.from({ length: n }, () => ({ zephrikCall: text })));
    return rig.sent.length - before;
  };

  test('2,000 messages cross at once, then two a millisecond; an idle document saves no more than a second\'s worth', () => {
    const rig = opened();
    assert.equal(burst(rig, 2001, '{"id":1}'), 2000);
    rig.advance(1);
    assert.equal(burst(rig, 3, '{"id":1}'), 2);
    rig.advance(10000);
    assert.equal(burst(rig, 2001, '{"id":1}'), 2000);
  });

  test('4 MiB cross at once, to the last byte, then 1 MiB a quarter of a second; an idle document saves no more', () => {
    const call = (bytes) => `{"p":"${'x'.repeat(bytes - PART - 8)}"}`; // comes to `bytes` once framed
    const small = '{"id":1}'; // 90 bytes framed
    for (const [left, crosses] of [[90, 1], [89, 0]]) {
      const rig = opened();
      assert.equal(burst(rig, 3, call(LIMIT)), 3);
      assert.equal(burst(rig, 1, call(LIMIT - left)), 1);
      assert.equal(burst(rig, 1, small), crosses, `${left} bytes left`);
      assert.equal(burst(rig, 1, small), 0);
      rig.advance(250);
      assert.equal(burst(rig, 1, call(LIMIT)), 1);
      assert.equal(burst(rig, 1, small), 0);
      rig.advance(10000);
      assert.equal(burst(rig, 5, call(LIMIT)), 4);
    }
  });
});

test('what comes before the platform\'s channel is up waits, then crosses first and in order', () => {
  const rig = open({ channelUp: false });
  rig.internals.invoke('a');
  rig.internals.invoke('b');
  rig.deliver();
  assert.deepEqual(rig.sent, []);
  rig.channelUp();
  const a = framed('{"cmd":"a","args":{},"id":1}');
  const b = framed('{"cmd":"b","args":{},"id":2}');
  assert.deepEqual(rig.sent, [opening(), a, b]);
  // A channel that comes up twice changes nothing.
  const other = [];
  rig.channelUp((text) => other.push(text));
  rig.post({ zephrikCall: '{"id":3}' });
  assert.deepEqual(rig.sent, [opening(), a, b, framed('{"id":3}')]);
  assert.deepEqual(other, []);
});
