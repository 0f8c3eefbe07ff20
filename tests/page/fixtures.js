'use strict';
// Shared set-up of the page tests: one browser and one static server per test file.
const { before, after } = require('node:test');
const { launchBrowser } = require('../js/browser.js');
const { serveDir, fakeServer, closeAll } = require('../js/http.js');
const { FakePeer } = require('../js/fake-peer.js');
const { openPage, waitScreen } = require('../js/page.js');

// Registers before/after hooks; the returned object gets `browser` and `base` (the page's origin).
function useBrowser() {
  const env = {};
  before(async () => {
    env.browser = await launchBrowser();
    env.site = await serveDir();
    env.base = env.site.url;
  });
  after(async () => {
    if (env.browser) await env.browser.close();
    await FakePeer.stopAll();
    await closeAll();
  });
  return env;
}

const lobbyReply = ({ phase = 'Waiting for players', slots = {}, connected = [] } = {}) => ({ phase, lobby: { slots }, connected });

// A fake match server that signs "Alice" in and serves a lobby; `me` and `lobby` may be changed
// by the test through the returned routes.
async function lobbyServer({ me = { display_name: 'Alice', slot: null }, lobby = lobbyReply(), routes = {} } = {}) {
  return fakeServer({
    'GET /api/state': { json: {} },
    'POST /api/login': { json: { token: 'tok-1' } },
    'GET /api/me': { json: me },
    'GET /api/lobby': { json: lobby },
    'POST /api/logout': { json: {} },
    'POST /api/slot': { json: {} },
    'POST /api/ready': { json: {} },
    ...routes,
  });
}

// Opens the page with a stored address and token, and waits for the lobby's first redraw.
async function signedIn(env, server, opts = {}) {
  const p = await openPage(env.browser, env.base, { storage: { 'qv.server': server.url, 'qv.token': 'tok-1' }, ...opts });
  await waitScreen(p.page, 's-lobby');
  await p.page.waitForFunction(() => document.querySelectorAll('#slots > .slot').length === 4);
  return p;
}

// Marks the current station cards; redrawn() then waits for a new set.
const markCards = (page) => page.$eval('#slots', (s) => { for (const c of s.children) c.__old = true; });
const redrawn = (page) => page.waitForFunction(() => {
  const c = document.querySelector('#slots').children;
  return c.length === 4 && ![...c].some((x) => x.__old);
});

// A fake match server whose offers are answered by `peer` (a FakePeer); Alice holds Red1.
function sessionServer(peer, { video = false, me = { display_name: 'Alice', slot: 'Red1' }, routes = {} } = {}) {
  return lobbyServer({ me, routes: { 'POST /api/offer': peer.offerRoute({ video }), 'POST /api/match': { json: {} }, ...routes } });
}

// Shows the driver view and opens a session (driving, or watching `watch`); waits until both
// channels are open.
async function openSession(page, watch = null) {
  await page.evaluate((w) => { show('#s-play'); connect(w); }, watch);
  await page.waitForFunction(() => input && events && input.readyState === 'open' && events.readyState === 'open', { timeout: 15000 });
}

// Fills a field the way typing would leave it.
const fill = (page, sel, value) => page.$eval(sel, (e, v) => { e.value = v; }, value);

module.exports = { useBrowser, lobbyReply, lobbyServer, sessionServer, openSession, signedIn, markCards, redrawn, fill };
