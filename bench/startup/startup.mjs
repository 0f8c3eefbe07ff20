// Start-up cost of the program beside Chromium opening the same page: the time from process start
// to the page's load event, and the memory of the process tree (the web engine's or Chromium's
// helper processes included) once the page is shown. The program and Chromium take turns, each
// on an Xvfb display of its own of the same size, and the program's figures are also given as a
// ratio to Chromium's of the same run.
//
//   node bench/startup/startup.mjs [--runs N] [--settle MS] [--warm] [--json]
//
//   --runs N     how many starts of each to measure (default 5)
//   --settle MS  how long after the load event the memory is read (default 1000)
//   --warm       every run uses the same data folder (a profile that exists already);
//                by default each run starts on a fresh, empty one
//   --json       one JSON object instead of the text report
// The program is $ZEPHRIK_STATION, else build/src/zephrik-station. Chromium opens the page's
// files from a loopback server.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { mib, treeMemory } from '../lib/process_tree.mjs';
import { startApp, startChromium, startXvfb, STATION } from '../../tests/js/app_harness.js';
import { serveDir } from '../../tests/js/http.js';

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

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
};
const mb = (kib) => mib(kib).toFixed(1);

// The page's timing and, `settleMs` later, the tree's memory; `peer` is a started program or Chromium.
async function measure(peer, run) {
  // "complete" can show a moment before the load event's time is stamped.
  await peer.page.waitForFunction(() => performance.timing.loadEventStart > 0, { polling: 20 });
  const timing = await peer.page.evaluate(() => ({
    navigation: performance.timing.navigationStart,
    load: performance.timing.loadEventStart,
  }));
  await peer.browser.disconnect();
  const shownAt = Date.now();
  if (settleMs > 0) await new Promise((r) => setTimeout(r, settleMs));
  return {
    run,
    navigationMs: timing.navigation - peer.startedAt,
    loadMs: timing.load - peer.startedAt,
    memoryAfterMs: Date.now() - shownAt,
    ...treeMemory(peer.pid),
  };
}

const site = await serveDir();
const displays = { program: await startXvfb(), chromium: await startXvfb() };
const warm = opts.warm
  ? { program: fs.mkdtempSync(path.join(os.tmpdir(), 'zds-bench-')), chromium: fs.mkdtempSync(path.join(os.tmpdir(), 'zds-bench-')) }
  : null;
const starts = {
  program: () => startApp({ xvfb: displays.program, dataDir: warm?.program }),
  chromium: () => startChromium({ url: `${site.url}/index.html`, xvfb: displays.chromium, profile: warm?.chromium }),
};
const results = { program: [], chromium: [] };
try {
  if (warm) {
    // One unmeasured start of each makes the profile that the measured runs find.
    const first = await starts.program();
    await first.closeWindow();
    await first.stop();
    await (await starts.chromium()).stop();
  }
  for (let i = 1; i <= runs; i++) {
    // Turns alternate, so that neither always starts on a machine that the other just left.
    const order = i % 2 ? ['program', 'chromium'] : ['chromium', 'program'];
    for (const name of order) {
      const peer = await starts[name]();
      try {
        const run = await measure(peer, i);
        results[name].push(run);
        if (!opts.json) {
          console.log(`run ${i}, ${name.padEnd(8)}: navigation ${run.navigationMs} ms, load event ${run.loadMs} ms after start; ` +
            `PSS ${mb(run.pssKiB)} MiB, RSS ${mb(run.rssKiB)} MiB over ${run.processes} processes`);
        }
      } finally {
        if (warm && name === 'program') await peer.closeWindow().catch(() => {});
        await peer.stop();
      }
    }
  }
} finally {
  for (const x of Object.values(displays)) await x.stop();
  await site.close();
  for (const dir of Object.values(warm || {})) fs.rmSync(dir, { recursive: true, force: true });
}

const summaryOf = (list) => {
  const pss = stats(list.map((r) => r.pssKiB));
  const rss = stats(list.map((r) => r.rssKiB));
  return {
    navigationMs: stats(list.map((r) => r.navigationMs)),
    loadMs: stats(list.map((r) => r.loadMs)),
    pssMiB: { median: +mb(pss.median), min: +mb(pss.min), max: +mb(pss.max) },
    rssMiB: { median: +mb(rss.median), min: +mb(rss.min), max: +mb(rss.max) },
    processes: stats(list.map((r) => r.processes)).median,
  };
};
const program = summaryOf(results.program);
const chromium = summaryOf(results.chromium);
const summary = {
  program: STATION,
  profile: opts.warm ? 'existing' : 'fresh',
  runs,
  settleMs,
  ...program,
  chromium,
  ratio: {
    loadMs: +(program.loadMs.median / chromium.loadMs.median).toFixed(3),
    pssMiB: +(program.pssMiB.median / chromium.pssMiB.median).toFixed(3),
  },
  results: results.program,
  chromiumResults: results.chromium,
};
if (opts.json) {
  console.log(JSON.stringify(summary, null, 2));
} else {
  for (const [name, s] of [['program', program], ['Chromium', chromium]]) {
    console.log(`${name}: start to load event (${summary.profile} profile, ${runs} runs) median ${s.loadMs.median} ms ` +
      `(min ${s.loadMs.min}, max ${s.loadMs.max}), navigation median ${s.navigationMs.median} ms; ` +
      `PSS ${settleMs} ms after it median ${s.pssMiB.median} MiB (min ${s.pssMiB.min}, max ${s.pssMiB.max}), ` +
      `RSS median ${s.rssMiB.median} MiB, ${s.processes} processes`);
  }
  console.log(`program / Chromium: load event ${summary.ratio.loadMs}, PSS ${summary.ratio.pssMiB}`);
}
