// What showing a driver view costs: the program beside Chromium, in one run, both showing the
// same page with the stand-in server's 30 fps video, each on an Xvfb display of its own of the
// same size. For each: the CPU time of its process tree per second of video played, the PSS of
// its process tree, and the time from a pad change to its InputPacket at the server while the
// video plays; then the program/Chromium ratio of each.
//
//   node bench/driver_view/driver_view.mjs [--runs N] [--seconds S] [--changes N] [--json]
//
//   --runs N     how many runs, each with everything started afresh (default 3)
//   --seconds S  how long the CPU time is taken over (default 10)
//   --changes N  pad changes per side for the latency (default 100)
// The program is the test build, $ZEPHRIK_STATION_TESTPADS, else
// build/src/zephrik-station-testpads; its pad is a virtual one, Chromium's the benchmark's
// Gamepad API double.
import { parseArgs } from 'node:util';
import { cpuBetween, mib, treeCpu, treeMemory } from '../lib/process_tree.mjs';
import { measure, pageSide, startProgramSide, startTimedServer, withEnds } from '../latency/packet_sides.mjs';
import { summary } from '../latency/stats.mjs';
import { startChromium } from '../../tests/js/app_harness.js';
import { serveDir } from '../../tests/js/http.js';
import { DOUBLES, sleep } from '../../tests/js/page.js';

const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '10' },
    changes: { type: 'string', default: '100' },
    json: { type: 'boolean', default: false },
  },
});
const runs = Number(opts.runs);
const seconds = Number(opts.seconds);
const changes = Number(opts.changes);
if (!(Number.isInteger(runs) && runs >= 1) || !(seconds > 0) || !(Number.isInteger(changes) && changes >= 1)) {
  console.error('usage: driver_view.mjs [--runs N>=1] [--seconds S>0] [--changes N>=1] [--json]');
  process.exit(2);
}

const videoTime = (page) => page.evaluate(() => document.getElementById('v').currentTime);

async function waitForVideo(page, timeoutMs = 20000) {
  await page.waitForFunction(() => document.getElementById('v').currentTime > 1, { polling: 100, timeout: timeoutMs });
}

function oneRun() {
  return withEnds(async (later) => {
    const server = await startTimedServer(['program', 'browser']);
    later(() => server.close());
    const site = await serveDir();
    later(() => site.close());
    const chromium = await startChromium({ url: `${site.url}/__blank` });
    later(() => chromium.stop());
    await chromium.page.evaluateOnNewDocument(DOUBLES.gamepads);
    await chromium.page.goto(`${site.url}/index.html`);

    const sides = {
      program: await startProgramSide(server, 'Red1', later),
      chromium: { pid: chromium.pid, ...await pageSide(chromium.page, server, server.users.browser, 'Red2') },
    };
    for (const side of Object.values(sides)) await waitForVideo(side.page);

    // Both play at once over the same stretch of time.
    const start = {};
    for (const [name, side] of Object.entries(sides)) start[name] = { cpu: treeCpu(side.pid), video: await videoTime(side.page) };
    await sleep(seconds * 1000);
    const figures = {};
    for (const [name, side] of Object.entries(sides)) {
      const cpu = cpuBetween(start[name].cpu, treeCpu(side.pid));
      const video = (await videoTime(side.page)) - start[name].video;
      figures[name] = { cpuPerVideoSecond: cpu / video, videoSeconds: video, pssMiB: mib(treeMemory(side.pid).pssKiB) };
    }
    const latency = await measure(server, sides, changes);
    for (const [name, r] of Object.entries(latency)) {
      const s = summary(r.total);
      Object.assign(figures[name], { median: s.median, p99: s.p99, missed: r.missed });
    }
    return figures;
  });
}

const FIGURES = [
  ['cpuPerVideoSecond', 'CPU s per s of video', 3],
  ['pssMiB', 'PSS (MiB)', 0],
  ['median', 'change -> packet median (ms)', 1],
  ['p99', 'change -> packet p99 (ms)', 1],
];
const results = [];
for (let i = 1; i <= runs; i += 1) {
  const r = await oneRun();
  r.ratio = Object.fromEntries(FIGURES.map(([key]) => [key, r.program[key] / r.chromium[key]]));
  results.push(r);
  if (!opts.json) {
    console.log(`run ${i} (${seconds} s of video; ${changes} changes each, not seen: program ${r.program.missed}, Chromium ${r.chromium.missed})`);
    for (const [key, label, digits] of FIGURES) {
      console.log(`  ${label.padEnd(30)} program ${r.program[key].toFixed(digits).padStart(7)}   Chromium ${r.chromium[key].toFixed(digits).padStart(7)}   ratio ${r.ratio[key].toFixed(2)}`);
    }
  }
}
const spread = (values) => ({ min: Math.min(...values), median: [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)], max: Math.max(...values) });
const overall = {};
for (const [key] of FIGURES) {
  overall[key] = {
    program: spread(results.map((r) => r.program[key])),
    chromium: spread(results.map((r) => r.chromium[key])),
    ratio: spread(results.map((r) => r.ratio[key])),
  };
}
if (opts.json) {
  console.log(JSON.stringify({ runs, seconds, changes, overall, results }, null, 2));
} else if (runs > 1) {
  console.log(`over ${runs} runs (min / median / max)`);
  for (const [key, label, digits] of FIGURES) {
    const f = (s, d) => `${s.min.toFixed(d)} / ${s.median.toFixed(d)} / ${s.max.toFixed(d)}`;
    console.log(`  ${label.padEnd(30)} program ${f(overall[key].program, digits)}   Chromium ${f(overall[key].chromium, digits)}   ratio ${f(overall[key].ratio, 2)}`);
  }
}
