// How long the program's main thread is held: a DevTools call that the browser side answers there
// (Browser.getVersion) is sent every 20 ms, and the longest answer time is the longest hold.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls over the CDP `session` until stopped; stop() resolves to the longest answer time in ms.
export function pollBrowser(session) {
  let running = true;
  const done = (async () => {
    let longest = 0;
    while (running) {
      const t0 = performance.now();
      await session.send('Browser.getVersion').catch(() => {});
      longest = Math.max(longest, performance.now() - t0);
      await sleep(20);
    }
    return longest;
  })();
  return { stop: () => { running = false; return done; } };
}
