'use strict';
// Runs the real program under a virtual X display of its own and attaches puppeteer-core to its
// web view over the DevTools protocol.
//
//   const app = await startApp();          // Xvfb, the program, DevTools, the page loaded
//   await app.page.evaluate(...);
//   await app.stop();                      // everything ends; the data folder is removed
//
// The app: { browser, page, proc, pid, startedAt, port, dataDir, xvfb, display, stderr, stdout,
// exited, mainWindow(), xprop(...args), xwininfo(...args), closeWindow(), terminate(), stop({ keepData }) }.
// closeWindow() closes the main window as a window manager would, which ends the program cleanly
// (its web storage is written out), and so does terminate(), SIGTERM to the program alone;
// stop() sends SIGTERM to the program and its helpers, then SIGKILL to what is left after 5 s.
//
// startApp options:
//   env         extra environment; a value of null or undefined removes the variable
//   dataDir     an existing XDG_DATA_HOME (the web view's profile and local storage live below it);
//               kept on stop. Without it a temporary one is made and removed on stop.
//   executable  the program to start (default: $ZEPHRIK_STATION, else build/src/zephrik-station)
//   xvfb        a display from startXvfb() to run on (kept on stop); default: a fresh one
//   timeoutMs   how long start-up may take before everything is killed (default 30 s)
//   stdin       'pipe' to write to the program's standard input through app.proc.stdin
//               (default 'ignore')
const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { CHROMIUM, CHROMIUM_FLAGS } = require('./browser');
const { x11SendDeleteWindow } = require('./x11_close');

const { REPO } = require('./http');

const STATION = process.env.ZEPHRIK_STATION || path.join(REPO, 'build', 'src', 'zephrik-station');
const PAGE_ORIGIN = 'zephrik://zephrik.localhost';
const PAGE_URL = `${PAGE_ORIGIN}/index.html`;
const WINDOW_TITLE = 'ZEPHRIK Driver Station';

// The two flags that keep the web view's traffic on this machine (no mDNS, no outside look-ups).
// The web engine reads them from one environment variable that it splits at blanks outside
// double quotes, so values with blanks are quoted.
const ENGINE_FLAGS = CHROMIUM_FLAGS
  .filter((f) => f.startsWith('--disable-features=') || f.startsWith('--host-resolver-rules='))
  .map((f) => {
    const eq = f.indexOf('=');
    const value = f.slice(eq + 1);
    return value.includes(' ') ? `${f.slice(0, eq + 1)}"${value}"` : f;
  })
  .join(' ');

// Every process group started here; whatever is still alive when node exits, or is stopped by
// SIGINT or SIGTERM, is killed (the groups do not get the terminal's or a runner's signals).
const live = new Set();
function killLive() {
  for (const pid of live) {
    try { process.kill(-pid, 'SIGKILL'); } catch { /* gone */ }
  }
}
process.on('exit', killLive);
for (const [signal, status] of [['SIGINT', 130], ['SIGTERM', 143]]) {
  process.once(signal, () => {
    killLive();
    process.exit(status);
  });
}

function delay(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// Rejects with `message` after `ms` unless `promise` settles first.
function withTimeout(promise, ms, message) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(message)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// Spawns `file` as the leader of a new process group, so that stopping it also stops its
// children (the web engine's helper processes). Collects its output.
function spawnGroup(file, args, options) {
  const proc = spawn(file, args, { ...options, detached: true });
  live.add(proc.pid);
  const out = { stdout: '', stderr: '' };
  for (const name of ['stdout', 'stderr']) {
    if (!proc[name]) continue;
    proc[name].setEncoding('utf8');
    proc[name].on('data', (chunk) => { out[name] += chunk; });
  }
  proc.exited = new Promise((resolve) => {
    proc.once('error', (err) => resolve({ code: null, signal: null, error: err }));
    proc.once('close', (code, signal) => resolve({ code, signal }));
  });
  proc.exited.then(() => live.delete(proc.pid));
  proc.output = out;
  return proc;
}

// Resolves to the process's { code, signal }, or to null when it is still running after `ms`.
function exitWithin(proc, ms) {
  let timer;
  return Promise.race([
    proc.exited,
    new Promise((resolve) => { timer = setTimeout(() => resolve(null), ms); }),
  ]).finally(() => clearTimeout(timer));
}

function killGroup(proc, signal) {
  try { process.kill(-proc.pid, signal); } catch { /* already gone */ }
}

// Asks the process group to end with SIGTERM, then kills it after `graceMs`.
async function endGroup(proc, graceMs = 5000) {
  if (proc.exitCode !== null || proc.signalCode !== null) {
    killGroup(proc, 'SIGKILL'); // helpers that outlived their parent
    return proc.exited;
  }
  killGroup(proc, 'SIGTERM');
  const done = await exitWithin(proc, graceMs);
  killGroup(proc, 'SIGKILL');
  return done || proc.exited;
}

// A virtual X display of its own: Xvfb picks a free display number and tells it through a pipe.
async function startXvfb({ screen = '1920x1080x24', timeoutMs = 10000 } = {}) {
  const proc = spawnGroup('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let text = '';
  const number = await withTimeout(new Promise((resolve, reject) => {
    proc.stdio[3].setEncoding('utf8');
    proc.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(Number(text.trim()));
    });
    proc.exited.then(({ code, error }) => reject(error || new Error(`Xvfb ended (${code}): ${proc.output.stderr}`)));
  }), timeoutMs, 'Xvfb did not report a display').catch(async (err) => {
    await endGroup(proc, 0);
    throw err;
  });
  return {
    display: `:${number}`,
    number,
    proc,
    stop: () => endGroup(proc, 2000),
  };
}

// A loopback TCP port that nothing listens on right now.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function getJson(url) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { agent: false }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { body += c; });
      res.on('end', () => {
        if (res.statusCode !== 200) return reject(new Error(`${url}: HTTP ${res.statusCode}`));
        try { resolve(JSON.parse(body)); } catch (err) { reject(err); }
      });
    });
    req.on('error', reject);
    req.setTimeout(2000, () => req.destroy(new Error('timed out')));
  });
}

// Polls the DevTools endpoint until it answers; fails as soon as the program has ended.
async function waitForDevTools(port, proc) {
  let ended = null;
  proc.exited.then((e) => { ended = e; });
  for (;;) {
    if (ended) {
      const why = ended.error ? ended.error.message : `code ${ended.code}, signal ${ended.signal}`;
      throw new Error(`the program ended (${why}) before DevTools came up`);
    }
    try {
      return await getJson(`http://127.0.0.1:${port}/json/version`);
    } catch {
      await delay(100);
    }
  }
}

// The environment of the program: the test's own data folders, a display, the debugging port.
function appEnv({ display, dataDir, port, env = {} }) {
  const runtime = path.join(dataDir, 'runtime');
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const merged = {
    ...process.env,
    XDG_DATA_HOME: dataDir,
    XDG_CONFIG_HOME: path.join(dataDir, 'config'),
    XDG_CACHE_HOME: path.join(dataDir, 'cache'),
    XDG_RUNTIME_DIR: runtime,
    QTWEBENGINE_CHROMIUM_FLAGS: ENGINE_FLAGS,
  };
  // The web engine's sandbox cannot run as root (CI runs as root).
  if (process.getuid() === 0) merged.QTWEBENGINE_DISABLE_SANDBOX = '1';
  delete merged.WAYLAND_DISPLAY;
  if (display) merged.DISPLAY = display;
  if (port) merged.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  for (const [k, v] of Object.entries(env)) {
    if (v === null || v === undefined) delete merged[k];
    else merged[k] = String(v);
  }
  return merged;
}

function makeDataDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'zds-data-'));
}

// Runs the program to its end without attaching to it (for start-up failures):
// resolves to { code, signal, stdout, stderr }; kills it after `timeoutMs`. `input`, when given,
// is written to its standard input, which is then closed.
async function runApp({ env = {}, executable = STATION, dataDir, timeoutMs = 30000, input } = {}) {
  const own = !dataDir;
  dataDir = dataDir || makeDataDir();
  const stdin = input === undefined ? 'ignore' : 'pipe';
  const proc = spawnGroup(executable, [], { env: appEnv({ dataDir, env }), stdio: [stdin, 'pipe', 'pipe'] });
  if (input !== undefined) proc.stdin.end(input);
  try {
    const ended = await exitWithin(proc, timeoutMs);
    if (!ended) {
      await endGroup(proc, 0);
      throw new Error(`the program did not end within ${timeoutMs} ms; stderr:\n${proc.output.stderr}`);
    }
    killGroup(proc, 'SIGKILL');
    return { ...ended, stdout: proc.output.stdout, stderr: proc.output.stderr };
  } finally {
    if (own) fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

function execText(file, args, env) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { env, timeout: 10000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${file} ${args.join(' ')}: ${err.message}\n${stderr}`));
      else resolve(stdout);
    });
  });
}

// Top-level windows as xwininfo lists them: { id, name, cls, width, height }.
async function topWindows(display) {
  const text = await execText('xwininfo', ['-display', display, '-root', '-children']);
  const windows = [];
  const line = /^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*)\)\s+(\d+)x(\d+)[+-]/;
  for (const l of text.split('\n')) {
    const m = line.exec(l);
    if (m) windows.push({ id: m[1], name: m[2] || '', cls: m[3], width: Number(m[4]), height: Number(m[5]) });
  }
  return windows;
}

// The program's main window: the one top-level window with a WM_CLASS and the product's title.
async function findMainWindow(display, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const found = (await topWindows(display)).filter((w) => w.cls !== '' && w.name === WINDOW_TITLE);
    if (found.length === 1) return found[0];
    if (Date.now() > until) throw new Error(`expected one main window, found ${found.length}`);
    await delay(100);
  }
}

// Starts Xvfb (unless one is given), the program and puppeteer; resolves once the page has loaded.
// `protocolTimeout`: how long one DevTools call may take before it fails.
async function startApp({
  env = {}, dataDir, executable = STATION, xvfb, timeoutMs = 30000, stdin = 'ignore', protocolTimeout = 30000,
} = {}) {
  const ownXvfb = !xvfb;
  const ownData = !dataDir;
  xvfb = xvfb || await startXvfb();
  dataDir = dataDir || makeDataDir();
  const port = await freePort();
  const childEnv = appEnv({ display: xvfb.display, dataDir, port, env });
  const startedAt = Date.now();
  const proc = spawnGroup(executable, [], { env: childEnv, stdio: [stdin, 'pipe', 'pipe'] });

  let browser = null;
  let stopped = null;
  const app = {
    proc,
    pid: proc.pid,
    startedAt, // wall-clock ms just before the program was started
    port,
    dataDir,
    xvfb,
    display: xvfb.display,
    browser: null,
    page: null,
    get stderr() { return proc.output.stderr; },
    get stdout() { return proc.output.stdout; },
    exited: proc.exited,

    mainWindow: () => findMainWindow(xvfb.display),
    // xprop on the main window; resolves to its output text.
    async xprop(...args) {
      const w = await findMainWindow(xvfb.display);
      return execText('xprop', ['-display', xvfb.display, '-id', w.id, ...args]);
    },
    async xwininfo(...args) {
      const w = await findMainWindow(xvfb.display);
      return execText('xwininfo', ['-display', xvfb.display, '-id', w.id, ...args]);
    },
    // Asks the main window to close as a window manager does; resolves to { code, signal } once
    // the program has ended by itself.
    async closeWindow(waitMs = 15000) {
      const w = await findMainWindow(xvfb.display);
      if (browser) browser.disconnect().catch(() => {});
      browser = null;
      await x11SendDeleteWindow(xvfb.number, Number(w.id));
      const ended = await exitWithin(proc, waitMs);
      if (!ended) throw new Error(`the program did not end within ${waitMs} ms after its window was closed`);
      return ended;
    },
    // Sends SIGTERM to the program alone, as a session manager ending it would; resolves to
    // { code, signal } once the program has ended by itself.
    async terminate(waitMs = 15000) {
      if (browser) browser.disconnect().catch(() => {});
      browser = null;
      try { process.kill(proc.pid, 'SIGTERM'); } catch { /* already gone */ }
      const ended = await exitWithin(proc, waitMs);
      if (!ended) throw new Error(`the program did not end within ${waitMs} ms after SIGTERM`);
      return ended;
    },
    // Ends everything this call started; resolves to the program's { code, signal }.
    stop({ keepData = false } = {}) {
      stopped = stopped || (async () => {
        if (browser) await browser.disconnect().catch(() => {});
        browser = null;
        const ended = await endGroup(proc);
        if (ownXvfb) await xvfb.stop();
        if (ownData && !keepData) fs.rmSync(dataDir, { recursive: true, force: true });
        return ended;
      })();
      return stopped;
    },
  };

  try {
    await withTimeout((async () => {
      await waitForDevTools(port, proc);
      browser = await puppeteer.connect({
        browserURL: `http://127.0.0.1:${port}`,
        defaultViewport: null,
        protocolTimeout,
      });
      const target = await browser.waitForTarget((t) => t.type() === 'page' && t.url().startsWith(PAGE_ORIGIN));
      const page = await target.page();
      await page.waitForFunction(() => document.readyState === 'complete', { polling: 50 });
      app.browser = browser;
      app.page = page;
      if (/Failed parsing rule/.test(proc.output.stderr)) {
        throw new Error('the web engine did not take the host resolver rules');
      }
    })(), timeoutMs, `the program did not show its page within ${timeoutMs} ms`);
  } catch (err) {
    await app.stop();
    err.message += `\nprogram stderr:\n${proc.output.stderr}`;
    throw err;
  }
  return app;
}

// Chromium, headed, showing `url` in a window of the program's own size on an X display (the
// program's peer in the benchmarks), with the tests' flags. `profile`: an existing profile folder,
// kept on stop; without it a fresh one is made and removed. Resolves once the page has loaded to
// { browser, page, pid, startedAt, stop() }; stop() ends Chromium and a display that this call
// started.
async function startChromium({ url, xvfb, profile, width = 1600, height = 940, timeoutMs = 30000 } = {}) {
  const ownXvfb = !xvfb;
  const ownProfile = !profile;
  xvfb = xvfb || await startXvfb();
  profile = profile || makeDataDir();
  const port = await freePort();
  const args = [
    ...CHROMIUM_FLAGS.filter((f) => f !== '--headless'),
    `--user-data-dir=${profile}`,
    `--remote-debugging-port=${port}`,
    '--remote-debugging-address=127.0.0.1',
    `--window-size=${width},${height}`,
    '--window-position=0,0',
    url,
  ];
  const env = { ...process.env, DISPLAY: xvfb.display };
  delete env.WAYLAND_DISPLAY;
  const startedAt = Date.now();
  const proc = spawnGroup(CHROMIUM, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let browser = null;
  let stopped = null;
  const peer = {
    proc,
    pid: proc.pid,
    startedAt, // wall-clock ms just before Chromium was started
    display: xvfb.display,
    browser: null,
    page: null,
    stop() {
      stopped = stopped || (async () => {
        if (browser) await browser.disconnect().catch(() => {});
        browser = null;
        await endGroup(proc);
        if (ownXvfb) await xvfb.stop();
        if (ownProfile) fs.rmSync(profile, { recursive: true, force: true });
      })();
      return stopped;
    },
  };
  try {
    await withTimeout((async () => {
      await waitForDevTools(port, proc);
      browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, protocolTimeout: 30000 });
      const target = await browser.waitForTarget((t) => t.type() === 'page' && t.url().startsWith(url));
      const page = await target.page();
      await page.waitForFunction(() => document.readyState === 'complete', { polling: 50 });
      peer.browser = browser;
      peer.page = page;
    })(), timeoutMs, `Chromium did not show ${url} within ${timeoutMs} ms`);
  } catch (err) {
    await peer.stop();
    err.message += `\nChromium stderr:\n${proc.output.stderr}`;
    throw err;
  }
  return peer;
}

// Calls a bridge command from the page. Resolves to { ok: true, value } or { ok: false, error }, the
// error being the refusal text (a rejection with anything but text is reported as such).
function invoke(page, cmd, args) {
  return page.evaluate((c, a, withArgs) => {
    const call = withArgs ? __BRIDGE__.core.invoke(c, a) : __BRIDGE__.core.invoke(c);
    return call.then(
      (value) => ({ ok: true, value }),
      (e) => ({ ok: false, error: typeof e === 'string' ? e : `non-text rejection: ${e}` }),
    );
  }, cmd, args === undefined ? null : args, args !== undefined);
}

module.exports = {
  STATION,
  PAGE_ORIGIN,
  PAGE_URL,
  WINDOW_TITLE,
  ENGINE_FLAGS,
  startXvfb,
  startApp,
  startChromium,
  runApp,
  freePort,
  findMainWindow,
  topWindows,
  invoke,
};
