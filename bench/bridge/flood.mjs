// What a burst of page messages costs the shell's main thread. For each kind of document (the page
// itself, a remote page) and each road (raw window.postMessage, the bridge object), the document
// sends one burst in a single task: --calls small calls of `plugin:app|version`, then --big calls
// padded to just under the 1 MiB limit. Meanwhile a DevTools call that the shell's main thread
// answers (Browser.getVersion) is sent every 20 ms; the longest answer time is how long that thread
// was held. Also: how many bridge calls settled (and how many of those were refused at once), the
// round trip of a call made through the bridge 1 s after the burst, and how many lines the shell
// wrote on standard error. A third road, "malformed", posts raw texts that the shell cannot read
// (only with --only, e.g. --only remote-malformed): they show what a flood of drops writes.
// Runs the program under its own Xvfb display, like the end-to-end tests.
//
//   node bench/bridge/flood.mjs [--calls N] [--big N] [--settle-ms MS] [--only page-raw,remote-bridge,...]
//
// The program is $ZEPHRIK_STATION, else build/src/zephrik-station.
import { parseArgs } from 'node:util';
import { PAGE_URL, startApp } from '../../tests/js/app_harness.js';
import { pollBrowser } from '../lib/main_thread.mjs';
import { serveDir } from '../../tests/js/http.js';

const { values: opts } = parseArgs({
  options: {
    calls: { type: 'string', default: '1000000' },
    big: { type: 'string', default: '200' },
    'settle-ms': { type: 'string', default: '60000' },
    only: { type: 'string', default: '' },
  },
});
const calls = Number(opts.calls);
const big = Number(opts.big);
const settleMs = Number(opts['settle-ms']);
const only = opts.only ? opts.only.split(',') : null;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// In the document: sends `n` calls in one task, each `pad` characters of padding long, by `road`.
// Resolves, once every message of the burst has been delivered in the document (a last message
// of its own comes after them), to the times the task and the deliveries took; window.__flood
// counts the bridge calls' settlements.
function burst(road, n, pad) {
  const padding = 'x'.repeat(pad);
  window.__flood = { answered: 0, refused: 0, atOnce: 0 };
  const t0 = performance.now();
  if (road === 'malformed') {
    for (let i = 0; i < n; i++) window.postMessage({ zephrikCall: 'x}' }, '*');
  } else if (road === 'raw') {
    const args = pad ? `{"p":"${padding}"}` : '{}';
    for (let i = 0; i < n; i++) {
      window.postMessage({ zephrikCall: `{"cmd":"plugin:app|version","id":${1e9 + i},"args":${args}}` }, '*');
    }
  } else {
    const flood = window.__flood;
    let sync = true;
    const args = pad ? { p: padding } : {};
    for (let i = 0; i < n; i++) {
      __BRIDGE__.core.invoke('plugin:app|version', args).then(
        () => { flood.answered += 1; },
        () => { flood.refused += 1; if (sync) flood.atOnce += 1; });
    }
    // Refusals made within the burst's own task come back in its microtasks, before this one.
    Promise.resolve().then(() => { sync = false; });
  }
  const taskMs = performance.now() - t0;
  return new Promise((resolve) => {
    window.addEventListener('message', function last(e) {
      if (e.data !== 'flood-end') return;
      window.removeEventListener('message', last);
      resolve({ taskMs, deliveredMs: performance.now() - t0 });
    });
    window.postMessage('flood-end', '*');
  });
}

async function oneCase(app, session, kind, road, n, pad) {
  const linesBefore = app.stderr.split('\n').length;
  const poll = pollBrowser(session);
  try {
    await sleep(100);
    const sent = await app.page.evaluate(burst, road, n, pad);
    let settled = null;
    if (road === 'bridge') {
      const t0 = Date.now();
      for (;;) {
        const f = await app.page.evaluate(() => window.__flood).catch(() => null);
        if (f && f.answered + f.refused === n) { settled = f; break; }
        if (f && Date.now() - t0 > settleMs) { settled = { ...f, unsettled: n - f.answered - f.refused }; break; }
        await sleep(200);
      }
    }
    // A second after the burst has ended: every message delivered, every bridge call settled.
    await sleep(1000);
    const after = await app.page.evaluate(async () => {
      const t0 = performance.now();
      const r = await Promise.race([
        __BRIDGE__.core.invoke('plugin:app|version').then((v) => ({ ok: true, v }), (e) => ({ ok: false, e })),
        new Promise((resolve) => setTimeout(() => resolve({ ok: false, e: 'no answer within 20 s' }), 20000)),
      ]);
      return { ...r, ms: performance.now() - t0 };
    });
    const lines = app.stderr.split('\n').length - linesBefore;
    return { kind, road, n, pad, held: await poll.stop(), sent, settled, after, lines };
  } finally {
    await poll.stop();
  }
}

function report(r) {
  const what = `${r.kind} ${r.road}: ${r.n} x ${r.pad ? 'near 1 MiB' : 'small'}`;
  if (r.error) {
    console.log(`${what}: failed: ${r.error.message}`);
    return;
  }
  const settled = r.settled
    ? ` settled ${r.settled.answered + r.settled.refused} (answered ${r.settled.answered}, refused ${r.settled.refused}, at once ${r.settled.atOnce})` +
      (r.settled.unsettled ? `, UNSETTLED ${r.settled.unsettled}` : '')
    : '';
  console.log(`${what}: main thread held ${r.held.toFixed(1)} ms; burst task ${r.sent.taskMs.toFixed(0)} ms, delivered ` +
    `${r.sent.deliveredMs.toFixed(0)} ms;${settled}; ` +
    `1 s after: ${r.after.ok ? 'answered' : `refused (${r.after.e})`} in ${r.after.ms.toFixed(1)} ms; stderr lines ${r.lines}`);
}

// A burst of a million messages keeps the document's renderer busy for minutes.
const app = await startApp({ protocolTimeout: 600000 });
const site = await serveDir();
try {
  const session = await app.browser.target().createCDPSession();
  for (const kind of ['page', 'remote']) {
    for (const road of ['raw', 'bridge', 'malformed']) {
      if (only ? !only.includes(`${kind}-${road}`) : road === 'malformed') continue;
      const url = kind === 'page' ? PAGE_URL : `${site.url}/__blank`;
      await app.page.goto(url, { waitUntil: 'load' });
      report(await oneCase(app, session, kind, road, calls, 0).catch((e) => ({ kind, road, n: calls, error: e })));
      await app.page.goto(url, { waitUntil: 'load' });
      // Each padded call just under the limit, the transport's part of about 80 bytes included.
      report(await oneCase(app, session, kind, road, big, 2 ** 20 - 200).catch((e) => ({ kind, road, n: big, error: e })));
    }
  }
} finally {
  await site.close();
  await app.stop();
}
