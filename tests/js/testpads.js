'use strict';
// The test build of the program (zephrik-station-testpads): the same program, with SDL virtual pads
// that a test attaches and moves through commands on the program's standard input, each answered
// with one line on its standard output (src/sdl/test_pad_driver.hpp has the commands).
//
//   const app = await startPadsApp();            // startApp() of app_harness.js, plus app.pads
//   await app.pads.attach(0);                    // pad 0 with its own vendor/product pair
//   await app.pads.send('axis 0 lx 0.5');        // resolves to { answer, sentAt, answeredAt }
//   await app.pads.press(0, 'start');            // press and release
//
// Times are monotonic milliseconds (monoMs()): CLOCK_MONOTONIC, the clock that Python's
// time.monotonic() reads too, so they compare with the stand-in server's.
const path = require('node:path');
const readline = require('node:readline');
const { startApp } = require('./app_harness');
const { REPO } = require('./http');

const TESTPADS = process.env.ZEPHRIK_STATION_TESTPADS
  || path.join(REPO, 'build', 'src', 'zephrik-station-testpads');

const monoMs = () => Number(process.hrtime.bigint()) / 1e6;

// A vendor/product pair per pad number: SDL keeps mappings per device GUID.
const k_vendor = 0x2e8a;
const productOf = (n) => 0x0100 + n;

// Commands written to `stdin`, answered in order by lines on `stdout`.
function padClient(stdin, stdout) {
  const waiting = [];
  readline.createInterface({ input: stdout }).on('line', (line) => {
    if (!/^(ok|err)\b/.test(line) || waiting.length === 0) return; // not an answer of the driver
    const w = waiting.shift();
    w.resolve({ answer: line, sentAt: w.sentAt, answeredAt: monoMs() });
  });
  stdout.once('close', () => {
    for (const w of waiting.splice(0)) w.reject(new Error(`no answer to "${w.line}": the program has ended`));
  });

  const client = {
    // Resolves to { answer, sentAt, answeredAt } whatever the answer.
    send(line) {
      return new Promise((resolve, reject) => {
        const w = { line, resolve, reject, sentAt: monoMs() };
        waiting.push(w);
        stdin.write(line + '\n');
      });
    },
    // Like send(), but fails unless the answer is "ok".
    async run(line) {
      const r = await client.send(line);
      if (r.answer !== 'ok') throw new Error(`"${line}": ${r.answer}`);
      return r;
    },
    attach: (n) => client.run(`attach ${n} ${k_vendor} ${productOf(n)}`),
    detach: (n) => client.run(`detach ${n}`),
    axis: (n, axis, value) => client.run(`axis ${n} ${axis} ${value}`),
    button: (n, button, down) => client.run(`button ${n} ${button} ${down ? 1 : 0}`),
    // Holds `button` down across a few of the loop's passes and the page's 250 ms binding
    // evaluation, then lets it go.
    async press(n, button, holdMs = 300) {
      await client.button(n, button, true);
      await new Promise((r) => setTimeout(r, holdMs));
      return client.button(n, button, false);
    },
  };
  return client;
}

// startApp() on the test build, with the pad client as app.pads.
async function startPadsApp(options = {}) {
  const app = await startApp({ executable: TESTPADS, ...options, stdin: 'pipe' });
  app.pads = padClient(app.proc.stdin, app.proc.stdout);
  return app;
}

// The offset between the page's performance.now() and monoMs(): page time minus monotonic time,
// from the DevTools round trip that was quickest. `error` bounds how far off it can be.
async function pageClockOffset(page, samples = 15) {
  let best = null;
  for (let i = 0; i < samples; i += 1) {
    const t0 = monoMs();
    const p = await page.evaluate(() => performance.now());
    const t1 = monoMs();
    if (!best || t1 - t0 < best.error * 2) best = { offset: p - (t0 + t1) / 2, error: (t1 - t0) / 2 };
  }
  return best;
}

// Records every "pads" event that reaches the page, with its arrival time (performance.now()),
// through a listener of its own beside the page's.
//   const log = await recordPads(page);
//   await log.all()                       // [{ at, payload }] since recording began
//   await log.waitFor((e) => ..., { from, timeout })   // the first event from index `from` that matches
async function recordPads(page) {
  await page.evaluate(async () => {
    window.__padsSeen = [];
    await __BRIDGE__.event.listen('pads', (e) => window.__padsSeen.push({ at: performance.now(), payload: e.payload }));
  });
  const log = {
    all: (from = 0) => page.evaluate((i) => window.__padsSeen.slice(i), from),
    count: () => page.evaluate(() => window.__padsSeen.length),
    async waitFor(pred, { from = 0, timeout = 5000 } = {}) {
      const until = Date.now() + timeout;
      for (let next = from; ;) {
        const fresh = await log.all(next);
        const i = fresh.findIndex(pred);
        if (i >= 0) return { ...fresh[i], index: next + i };
        next += fresh.length;
        if (Date.now() > until) throw new Error(`no matching "pads" event within ${timeout} ms`);
        await new Promise((r) => setTimeout(r, 20));
      }
    },
  };
  return log;
}

module.exports = { TESTPADS, monoMs, padClient, startPadsApp, pageClockOffset, recordPads };
