// How long a small call waits behind a message far past the bridge's size limit: the round trip
// of `app_version` on its own, and sent right after a message of --mib MiB that the shell drops.
// Runs the program under its own Xvfb display, like the end-to-end tests.
//
//   node bench/bridge/oversized.mjs [--runs N] [--mib M]
//
// The program is $ZEPHRIK_STATION, else build/src/zephrik-station.
import { parseArgs } from 'node:util';
import { startApp } from '../../tests/js/app_harness.js';

const { values: opts } = parseArgs({
  options: { runs: { type: 'string', default: '10' }, mib: { type: 'string', default: '15.5' } },
});
const runs = Number(opts.runs);
const mib = Number(opts.mib);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const app = await startApp();
try {
  const alone = [];
  const behind = [];
  for (let i = 0; i < runs; i++) {
    alone.push(await app.page.evaluate(async () => {
      const t0 = performance.now();
      await __BRIDGE__.core.invoke('app_version');
      return performance.now() - t0;
    }));
    behind.push(await app.page.evaluate(async (size) => {
      const huge = JSON.stringify({ cmd: 'app_version', args: { p: 'x'.repeat(size) } });
      const t0 = performance.now();
      window.__BRIDGE_TRANSPORT__.post(huge);
      await __BRIDGE__.core.invoke('app_version');
      return performance.now() - t0;
    }, Math.round(mib * 2 ** 20)));
  }
  console.log(`app_version round trip, median of ${runs}: alone ${median(alone).toFixed(1)} ms, ` +
    `right after a dropped ${mib} MiB message ${median(behind).toFixed(1)} ms`);
} finally {
  await app.stop();
}
