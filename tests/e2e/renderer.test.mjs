// The web view's renderer process ending after the first load (the OOM killer, a crash): the window
// loads its page again by itself, signed in as before, and the bridge comes back with it: the
// version is answered and "pads" flows. Only three such reloads a minute: a renderer that ends a
// fourth time within the minute leaves the window without a page, which the program says once on
// standard error, and the program goes on running.
//
// The renderer is killed with SIGKILL, as the OOM killer does. It is one of the web engine's
// processes below the program; the browser side of the engine names its renderers over DevTools
// (SystemInfo.getProcessInfo), and /proc tells which of those are the program's own and which
// one runs the page. A renderer forked by the engine's zygote keeps the zygote's command line, so
// the command line alone does not tell a renderer.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { invoke, PAGE_ORIGIN, startApp } from '../js/app_harness.js';
import { startStandIn, testUser } from '../js/stand_in_server.js';
import { chooseServer, signIn } from '../js/station_flow.js';
import { sleep, storageOf, text, waitScreen } from '../js/page.js';
import { VERSION } from '../js/version.js';

// The line the program writes when it leaves the window without a page.
const GIVE_UP_LINE = /^shell: the renderer of web view "main" (crashed|was killed) \(code \d+\) after 3 reloads within a minute; its window stays blank until the program is started again$/;

// How long the page may take to come back, and any other wait: a new renderer starts in under a
// second on a quiet machine, and in many on a loaded one.
const WAIT_MS = 30000;
// How many "pads" deliveries (one about every 100 ms) show that events flow.
const PADS_SEEN = 3;
const RELOADS_A_MINUTE = 3;

// Polls `check` until it gives something truthy, and resolves to that; fails after WAIT_MS with
// `why()`.
async function until(check, why) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > deadline) throw new Error(await why());
    await sleep(50);
  }
}

// --- processes -------------------------------------------------------------------------------

// /proc/<pid>/stat: { ppid, state, cpu } (cpu: user and system clock ticks); null once it is gone.
function procStat(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { state: f[0], ppid: Number(f[1]), cpu: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

const alive = (pid) => { const s = procStat(pid); return s !== null && s.state !== 'Z'; };

// Every live process below `root`.
function descendants(root) {
  const parent = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    const s = procStat(d);
    if (s && s.state !== 'Z') parent.set(Number(d), s.ppid);
  }
  const below = new Set();
  for (const pid of parent.keys()) {
    for (let p = parent.get(pid); p !== undefined; p = parent.get(p)) {
      if (p === root) { below.add(pid); break; }
    }
  }
  return below;
}

// The program's live renderer processes, as the web engine names them.
async function renderers(app) {
  const { processInfo } = await app.engine.send('SystemInfo.getProcessInfo');
  const own = descendants(app.pid);
  return processInfo.filter((p) => p.type === 'renderer' && own.has(p.id)).map((p) => p.id);
}

// The renderer that runs `page`: the only one, or else the one that works while the page spins.
async function pageRenderer(app, page) {
  const pids = await renderers(app);
  if (pids.length <= 1) {
    assert.equal(pids.length, 1, 'the program has no renderer: its window has no page');
    return pids[0];
  }
  const cpu = () => new Map(pids.map((pid) => [pid, procStat(pid)?.cpu ?? 0]));
  const before = cpu();
  await page.evaluate(() => { const end = performance.now() + 500; while (performance.now() < end); });
  const after = cpu();
  const [busiest] = pids.sort((a, b) => (after.get(b) - before.get(b)) - (after.get(a) - before.get(a)));
  return busiest;
}

const waitGone = (pid) => until(() => !alive(pid), () => `renderer ${pid} still runs ${WAIT_MS} ms after SIGKILL`);

// Kills the renderer of `page` after marking its document, so that the page that comes back can
// be told from it; resolves to the killed pid once that process has gone.
async function killRenderer(app, page) {
  const pid = await pageRenderer(app, page);
  await page.evaluate(() => { window.__killed = true; });
  process.kill(pid, 'SIGKILL');
  await waitGone(pid);
  return pid;
}

// --- the page coming back ----------------------------------------------------------------------

// What a page of the program shows of itself: whether it is a fresh document (not the one marked
// before the kill), loaded, with the bridge, having taken the native path as its script ran; or
// that it does not answer (a page whose renderer is gone never does).
const pageState = (page) => page.waitForFunction(() => ({
  fresh: window.__killed !== true,
  loaded: document.readyState === 'complete',
  bridge: typeof window.__BRIDGE__ === 'object' && window.__BRIDGE__ !== null,
  native: typeof IS_NATIVE === 'boolean' && IS_NATIVE,
}), { timeout: 2000, polling: 50 }).then((h) => h.jsonValue(), () => 'no answer from the page');

// Waits, reloading nothing, until a page of the program's origin is back with its bridge; resolves
// to that page (puppeteer's page object may or may not be the one from before the kill).
async function waitPageBack(app) {
  let seen = 'no page';
  return until(async () => {
    for (const page of await app.browser.pages()) {
      if (!page.url().startsWith(PAGE_ORIGIN)) continue;
      seen = await pageState(page);
      if (Object.values(seen).every((v) => v === true)) return page;
    }
    return null;
  }, async () => `the page is not back with its bridge within ${WAIT_MS} ms: ${JSON.stringify(seen)}; `
    + `renderers ${JSON.stringify(await renderers(app))}\nprogram stderr:\n${app.stderr}`);
}

// The bridge of the page that came back: the version answered, and "pads" reaching a new listener.
async function assertBridgeWorks(page) {
  assert.deepEqual(await invoke(page, 'app_version'), { ok: true, value: VERSION });
  await page.evaluate(async () => {
    window.__padsSeen = 0;
    await __BRIDGE__.event.listen('pads', () => { window.__padsSeen += 1; });
  });
  await page.waitForFunction((n) => window.__padsSeen >= n, { polling: 50, timeout: WAIT_MS }, PADS_SEEN)
    .catch(async () => {
      throw new Error(`${await page.evaluate(() => window.__padsSeen)} "pads" events within ${WAIT_MS} ms`);
    });
  assert.match(await text(page, '#padsum'), /\(native\)$/);
}

// Kills the page's renderer and waits for the page to come back with its bridge, in a renderer of
// its own; resolves to { page, killed, ms }: the page back, the killed pid, how long it took.
// Failures name the kill (`label`).
async function killAndComeBack(app, page, label) {
  try {
    const killedAt = Date.now();
    const killed = await killRenderer(app, page);
    const back = await waitPageBack(app);
    const ms = Date.now() - killedAt;
    assert.notEqual(await pageRenderer(app, back), killed);
    await assertBridgeWorks(back);
    return { page: back, killed, ms };
  } catch (e) {
    e.message = `${label}: ${e.message}`;
    throw e;
  }
}

// startApp() with a DevTools session on the web engine's browser side, which outlives renderers.
async function startWatchedApp(options) {
  const app = await startApp(options);
  app.engine = await app.browser.target().createCDPSession();
  return app;
}

describe('a renderer that ends under a signed-in page', () => {
  const ana = testUser('ana', 'Ana Driver');
  let server;
  let app;
  before(async () => {
    server = await startStandIn({ users: [ana] });
    app = await startWatchedApp();
    await chooseServer(app.page, server.url);
    await signIn(app.page, ana);
  });
  after(async () => {
    await app?.stop();
    await server?.close();
  });

  test('killed three times in a row, the page is back by itself each time, signed in, its bridge answering and "pads" flowing', async () => {
    let page = app.page;
    const stored = await storageOf(page);
    const whoami = await text(page, '#whoami');
    assert.ok(stored.token, 'not signed in');
    const killed = [];
    for (let i = 1; i <= RELOADS_A_MINUTE; i += 1) {
      const back = await killAndComeBack(app, page, `kill ${i}`);
      page = back.page;
      killed.push(back.killed);
      await waitScreen(page, 's-lobby', WAIT_MS);
      assert.equal(await text(page, '#whoami'), whoami, `kill ${i}`);
      assert.deepEqual(await storageOf(page), stored, `kill ${i}`);
    }
    assert.equal(new Set(killed).size, RELOADS_A_MINUTE, 'the same renderer was killed twice');
    assert.equal(app.proc.exitCode, null, 'the program ended');
  });
});

// The moments of a reload at which its renderer is killed: `arm(page, kill)` calls kill() once, at
// that moment.
const DURING_RELOAD = [
  ['as the reloaded document is requested', (page, kill) => {
    const on = (req) => {
      if (!req.isNavigationRequest()) return;
      page.off('request', on);
      kill();
    };
    page.on('request', on);
  }],
  ['as the reloaded document takes the window', (page, kill) => {
    const on = (frame) => {
      if (frame !== page.mainFrame()) return;
      page.off('framenavigated', on);
      kill();
    };
    page.on('framenavigated', on);
  }],
];

describe('a renderer killed during a reload', () => {
  let app;
  let page;
  before(async () => {
    app = await startWatchedApp();
    page = app.page;
  });
  after(async () => { await app?.stop(); });

  for (const [moment, arm] of DURING_RELOAD) {
    test(`killed ${moment}, the page is back with its bridge answering and "pads" flowing`, async () => {
      const pid = await pageRenderer(app, page);
      await page.evaluate(() => { window.__killed = true; });
      let killed = false;
      arm(page, () => { process.kill(pid, 'SIGKILL'); killed = true; });
      await page.evaluate(() => { setTimeout(() => location.reload(), 0); });
      await until(() => killed, () => `the reload did not get ${moment}`);
      await waitGone(pid);
      page = await waitPageBack(app);
      assert.notEqual(await pageRenderer(app, page), pid);
      await assertBridgeWorks(page);
    });
  }
});

describe('a renderer that ends a fourth time within a minute', () => {
  let app;
  before(async () => { app = await startWatchedApp(); });
  after(async () => { await app?.stop(); });

  test('leaves the window without a page, the program running, and says so in one line on standard error', async () => {
    let page = app.page;
    const firstKill = Date.now();
    let slowest = 0;
    for (let i = 1; i <= RELOADS_A_MINUTE; i += 1) {
      const back = await killAndComeBack(app, page, `kill ${i}`);
      page = back.page;
      slowest = Math.max(slowest, back.ms);
    }
    assert.ok(Date.now() - firstKill < 45000, 'three reloads took most of a minute: the fourth kill would fall outside it');

    const from = app.stderr.length;
    const said = () => app.stderr.slice(from).split('\n').filter((l) => GIVE_UP_LINE.test(l));
    await killRenderer(app, page);
    await until(() => said().length > 0, () => `no such line on standard error within ${WAIT_MS} ms:\n${app.stderr.slice(from)}`);
    // No reload follows: for twice as long as the slowest of the three reloads took, and at least
    // 3 s, no renderer starts.
    const watchUntil = Date.now() + Math.max(3000, 2 * slowest);
    while (Date.now() < watchUntil) {
      assert.deepEqual(await renderers(app), [], 'a renderer started: the page was loaded again');
      await sleep(100);
    }
    assert.equal(app.proc.exitCode, null, 'the program ended');
    assert.equal(app.proc.signalCode, null, 'the program was killed');
    await app.mainWindow();
    assert.match(await app.browser.version(), /\S/);
    assert.equal(said().length, 1, app.stderr.slice(from));
  });
});
