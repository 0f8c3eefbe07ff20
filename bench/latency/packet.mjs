// Time from a virtual pad change to the InputPacket that carries it arriving at the stand-in match
// server, in one run for two pages side by side:
//   - the test build of the program: an SDL virtual pad, the "gamepads" thread, the "pads" event,
//     the page's pad tick on that event;
//   - the page in headless Chromium (served from a loopback server) reading the browser's Gamepad
//     API, supplied by the benchmark, through its 8 ms tick.
// Each drives a station of its own in a driver-view session; their changes take turns, a little
// over 100 ms apart. The server stamps every packet's arrival (timed_server.py), and each page
// the moment it sends one, which splits the time at the page's send.
//
//   node bench/latency/packet.mjs [--changes N] [--json]
//
// The program is $ZEPHRIK_STATION_TESTPADS, else build/src/zephrik-station-testpads.
import { launchBrowser } from '../../tests/js/browser.js';
import { serveDir } from '../../tests/js/http.js';
import { openPage } from '../../tests/js/page.js';
import { measure, pageSide, startProgramSide, startTimedServer, withEnds } from './packet_sides.mjs';
import { options, printTable, summary } from './stats.mjs';

const { changes, json } = options('packet.mjs');

await withEnds(async (later) => {
  const server = await startTimedServer(['program', 'browser']);
  later(() => server.close());

  // The program drives Red1 with virtual pad 0.
  const program = await startProgramSide(server, 'Red1', later);

  // The browser drives Red2 with Gamepad API pad 0.
  const site = await serveDir();
  later(() => site.close());
  const browser = await launchBrowser();
  later(() => browser.close());
  const { page } = await openPage(browser, site.url, { doubles: ['gamepads'] });
  const chromiumSide = await pageSide(page, server, server.users.browser, 'Red2');

  const result = await measure(server, { program, browser: chromiumSide }, changes);
  if (json) {
    const out = {};
    for (const [name, r] of Object.entries(result)) {
      out[name] = { total: summary(r.total), toSend: summary(r.toSend), transport: summary(r.transport), missed: r.missed, packets: r.packets, clock: r.clock };
    }
    console.log(JSON.stringify(out));
  } else {
    const { program: p, browser: chromium } = result;
    printTable(`virtual pad change -> its InputPacket at the stand-in server (${changes} changes each; `
      + `not seen: program ${p.missed}, Chromium ${chromium.missed})`, [
      ['program ("pads" event): change -> server', p.total],
      ['  change -> the page sends', p.toSend],
      ['  the page sends -> server', p.transport],
      ['Chromium (8 ms tick): change -> server', chromium.total],
      ['  change -> the page sends', chromium.toSend],
      ['  the page sends -> server', chromium.transport],
    ]);
    const error = Math.max(...[...p.clock, ...chromium.clock].map((c) => c.error));
    console.log(`  page clocks to the monotonic clock: within ${error.toFixed(2)} ms`);
  }
});
