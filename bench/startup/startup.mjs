// Start-up cost of the program: the time from process start to the page's load event, and the
// memory of the program's process tree (the web engine's helper processes included) once the
// page is shown. Runs the program under its own Xvfb display, like the end-to-end tests.
//
//   node bench/startup/startup.mjs [--runs N] [--settle MS] [--warm] [--json]
//
//   --runs N     how many starts to measure (default 5)
//   --settle MS  how long after the load event the memory is read (default 1000)
//   --warm       every run uses the same data folder (a profile that exists already);
//                by default each run starts on a fresh, empty one
//   --json       one JSON object instead of the text report
// The program is $ZEPHRIK_STATION, else build/src/zephrik-station.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startApp, startXvfb, STATION } from '../../tests/js/app_harness.js';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    settle: { type: 'string', default: '1000' },
    warm: { type: 'boolean', default: false },
    json: { type: 'boolean', default: false },
  },
});
const runs = Number(opts.runs);
const settleMs = Number(opts.settle);
if (!(runs >= 1) || !(settleMs >= 0)) {
  console.error('usage: startup.mjs [--runs N>=1] [--settle MS>=0] [--warm] [--json]');
  process.exit(2);
}

// pid -> parent pid, for every process visible in /proc.
function parents() {
  const map = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name (field 2) may hold blanks and parentheses: fields follow the last ")".
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      map.set(Number(entry), Number(fields[1]));
    } catch { /* ended meanwhile */ }
  }
  return map;
}

function tree(root) {
  const ppid = parents();
  const found = [root];
  for (let i = 0; i < found.length; i++) {
    for (const [pid, parent] of ppid) if (parent === found[i]) found.push(pid);
  }
  return found;
}

// { pss, rss } in KiB from /proc/PID/smaps_rollup.
function memoryOf(pid) {
  const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number((new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text) || [0, 0])[1]);
  return { pss: field('Pss'), rss: field('Rss') };
}

function treeMemory(root) {
  let pss = 0;
  let rss = 0;
  let processes = 0;
  for (const pid of tree(root)) {
    try {
      const m = memoryOf(pid);
      pss += m.pss;
      rss += m.rss;
      processes += 1;
    } catch { /* ended meanwhile */ }
  }
  return { pssKiB: pss, rssKiB: rss, processes };
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
};
const mb = (kib) => (kib / 1024).toFixed(1);

const xvfb = await startXvfb();
const warmDir = opts.warm ? fs.mkdtempSync(path.join(os.tmpdir(), 'zds-bench-')) : null;
const results = [];
try {
  if (warmDir) {
    // One unmeasured start makes the profile that the measured runs find.
    const first = await startApp({ xvfb, dataDir: warmDir });
    await first.closeWindow();
    await first.stop();
  }
  for (let i = 1; i <= runs; i++) {
    const app = await startApp({ xvfb, dataDir: warmDir || undefined });
    try {
      const timing = await app.page.evaluate(() => ({
        navigation: performance.timing.navigationStart,
        load: performance.timing.loadEventStart,
      }));
      await app.browser.disconnect();
      const shownAt = Date.now();
      if (settleMs > 0) await new Promise((r) => setTimeout(r, settleMs));
      const mem = treeMemory(app.pid);
      const run = { run: i, navigationMs: timing.navigation - app.startedAt, loadMs: timing.load - app.startedAt, memoryAfterMs: Date.now() - shownAt, ...mem };
      results.push(run);
      if (!opts.json) {
        console.log(`run ${i}: navigation ${run.navigationMs} ms, load event ${run.loadMs} ms after start; ` +
          `PSS ${mb(run.pssKiB)} MiB, RSS ${mb(run.rssKiB)} MiB over ${run.processes} processes`);
      }
    } finally {
      if (warmDir) await app.closeWindow().catch(() => {});
      await app.stop();
    }
  }
} finally {
  await xvfb.stop();
  if (warmDir) fs.rmSync(warmDir, { recursive: true, force: true });
}

const load = stats(results.map((r) => r.loadMs));
const pss = stats(results.map((r) => r.pssKiB));
const rss = stats(results.map((r) => r.rssKiB));
const summary = {
  program: STATION,
  profile: opts.warm ? 'existing' : 'fresh',
  runs,
  settleMs,
  loadMs: load,
  pssMiB: { median: +mb(pss.median), min: +mb(pss.min), max: +mb(pss.max) },
  rssMiB: { median: +mb(rss.median), min: +mb(rss.min), max: +mb(rss.max) },
  processes: stats(results.map((r) => r.processes)).median,
  results,
};
if (opts.json) {
  console.log(JSON.stringify(summary, null, 2));
} else {
  console.log(`start to load event (${summary.profile} profile, ${runs} runs): median ${load.median} ms, ` +
    `min ${load.min} ms, max ${load.max} ms`);
  console.log(`memory ${settleMs} ms after the load event: PSS median ${mb(pss.median)} MiB ` +
    `(min ${mb(pss.min)}, max ${mb(pss.max)}), RSS median ${mb(rss.median)} MiB, ` +
    `${summary.processes} processes`);
}
