// Summaries and the printed table of the latency benchmarks, and their shared options.
import { parseArgs } from 'node:util';
import { sleep } from '../../tests/js/page.js';

// --changes N (default 200) and --json; a bad value ends the process with a usage line.
export function options(script) {
  const { values } = parseArgs({
    options: { changes: { type: 'string', default: '200' }, json: { type: 'boolean', default: false } },
  });
  const changes = Number(values.changes);
  if (!(Number.isInteger(changes) && changes >= 1)) {
    console.error(`usage: ${script} [--changes N>=1] [--json]`);
    process.exit(2);
  }
  return { changes, json: values.json };
}

// { n, median, p99, max } of a list of milliseconds (nearest-rank percentiles).
export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = (p) => sorted[Math.max(0, Math.ceil(p * sorted.length) - 1)];
  return { n: sorted.length, median: rank(0.5), p99: rank(0.99), max: sorted[sorted.length - 1] };
}

// rows: [[label, values]]; prints one line per row with n, median, p99 and max in ms.
export function printTable(title, rows) {
  const width = Math.max(...rows.map(([label]) => label.length));
  const cell = (x) => (x === undefined ? '-' : x.toFixed(1)).padStart(8);
  console.log(title);
  console.log(`  ${''.padEnd(width)}      n   median      p99      max  (ms)`);
  for (const [label, values] of rows) {
    const s = summary(values);
    console.log(`  ${label.padEnd(width)} ${String(s.n).padStart(6)} ${cell(s.median)} ${cell(s.p99)} ${cell(s.max)}`);
  }
}

// Stick values for successive changes of one pad: each differs from the one before, and all lie
// well outside the dead zones.
const VALUES = [0.35, 0.55, 0.75, 0.95, -0.45, -0.65, -0.85];
export const valueFor = (k) => VALUES[k % VALUES.length];

// True when an encoded axis value (-32767..32767) or a -1..1 value stands for `v`.
export const sameValue = (x, v) => Math.abs(x - v) < 0.002;

// A pause of 110 to 160 ms: more than the service's 100 ms resend, at a different phase of the
// polling loop each time.
export const pause = () => sleep(110 + Math.random() * 50);
