// What a page that posts a message far past the bridge's size limit costs the shell: while the
// page posts --mib MiB, a DevTools call that the browser side serves (Browser.getVersion, answered
// on the shell's main thread) is sent every 20 ms, and the longest answer time says how long that
// thread was held; then the round trip of a small `app_version` call, alone and right after the
// huge post. The huge message goes by the only road a page script has to the shell: to the web
// channel's transport straight when the page's world can see it (a build that leaves it there),
// else by window.postMessage to the shell's transport world.
// Runs the program under its own Xvfb display, like the end-to-end tests.
//
//   node bench/bridge/oversized.mjs [--runs N] [--mib M]
//
// The program is $ZEPHRIK_STATION, else build/src/zephrik-station.
import { parseArgs } from 'node:util';
import { startApp } from '../../tests/js/app_harness.js';
import { pollBrowser } from '../lib/main_thread.mjs';

const { values: opts } = parseArgs({
  options: { runs: { type: 'string', default: '5' }, mib: { type: 'string', default: '250' } },
});
const runs = Number(opts.runs);
const mib = Number(opts.mib);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const app = await startApp();
try {
  const session = await app.browser.target().createCDPSession();
  const held = [];
  const alone = [];
  const behind = [];
  let road = '';
  for (let i = 0; i < runs; i++) {
    alone.push(await app.page.evaluate(async () => {
      const t0 = performance.now();
      await __BRIDGE__.core.invoke('app_version');
      return performance.now() - t0;
    }));
    const poll = pollBrowser(session);
    await sleep(100);
    const run = await app.page.evaluate(async (size) => {
      const huge = JSON.stringify({ cmd: 'app_version', args: { p: 'x'.repeat(size) }, id: 1 });
      const direct = window.qt && window.qt.webChannelTransport;
      const t0 = performance.now();
      if (direct) direct.send(huge);
      else window.postMessage({ zephrikCall: huge }, '*');
      await __BRIDGE__.core.invoke('app_version');
      return { ms: performance.now() - t0, road: direct ? 'qt.webChannelTransport' : 'window.postMessage' };
    }, Math.round(mib * 2 ** 20));
    await sleep(200);
    held.push(await poll.stop());
    behind.push(run.ms);
    road = run.road;
  }
  console.log(`${mib} MiB posted by the page (${road}), ${runs} runs:`);
  console.log(`  shell main thread held, longest DevTools answer while posting: median ${median(held).toFixed(1)} ms, ` +
    `max ${Math.max(...held).toFixed(1)} ms`);
  console.log(`  app_version round trip: alone ${median(alone).toFixed(1)} ms, right after the huge post ` +
    `${median(behind).toFixed(1)} ms (medians)`);
} finally {
  await app.stop();
}
