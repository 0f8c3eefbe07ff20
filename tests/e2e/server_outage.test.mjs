// The match server goes away in the middle of a driving session and comes back at the same
// address: the driver view shows the connection's state, the lobby stays usable while the server
// is down, and once it is back the user signs in again and drives as before.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn, testUser } from '../js/stand_in_server.js';
import { chooseServer, claim, driveStation, openDriverView, signIn } from '../js/station_flow.js';
import { startPadsApp } from '../js/testpads.js';
import { sleep, text, waitScreen, waitText } from '../js/page.js';

const ana = testUser('ana', 'Ana Driver');

// Resolves to the Red1 driver's packet count once the server has one, and it grows.
async function packetsFlow(server) {
  const until = Date.now() + 10000;
  let first = null;
  for (;;) {
    const n = (await server.inputs()).Red1['1']?.count ?? 0;
    if (first === null && n > 0) first = n;
    else if (first !== null && n > first) return n;
    if (Date.now() > until) throw new Error(`packets do not flow (count ${n})`);
    await sleep(100);
  }
}

describe('the match server stops in the middle of a session', () => {
  let server;
  let app;
  before(async () => {
    server = await startStandIn({ users: [ana] });
    app = await startPadsApp();
    await app.pads.attach(1);
    await driveStation(app.page, { url: server.url, user: ana, station: 'Red1', bind: () => app.pads.press(1, 'start'), padName: 'Xbox Controller' });
    await packetsFlow(server);
  });
  after(async () => {
    await app?.stop();
    await server?.close();
  });

  test('the driver view shows that the connection is lost', async () => {
    await server.stop({ kill: true });
    await waitText(app.page, '#conn', /^(disconnected|failed)$/, 40000);
    // The page goes on: pads still bind and show, the statistics tick does not stop the page.
    await app.pads.axis(1, 'lx', 0.9);
    await app.page.waitForFunction(() => nativePads[0]?.lx > 0.89, { timeout: 5000 });
    assert.equal(await text(app.page, '#p1'), 'gamepad1: Xbox Controller');
  });

  test('while the server is down the lobby is shown and the server form says it cannot be reached', async () => {
    const cards = await app.page.$$eval('#slots .slot', (all) => all.length);
    await app.page.click('#back');
    await waitScreen(app.page, 's-lobby');
    assert.equal(await app.page.$$eval('#slots .slot', (all) => all.length), cards);
    await chooseServer(app.page, server.url, 's-server');
    await waitText(app.page, '#servererr', new RegExp(`^Cannot reach ${server.url.replace(/\./g, '\\.')} \\(.+\\)$`), 15000);
  });

  test('once the server is back, the user signs in again and drives', async () => {
    await server.start();
    // The restarted server knows no sign-ins: the held token is refused and dropped.
    await app.page.click('#serverform button[type=submit]');
    await waitScreen(app.page, 's-login', 15000);
    assert.equal(await text(app.page, '#loginerr'), '');
    assert.equal(await app.page.evaluate(() => localStorage.getItem('qv.token')), null);
    await signIn(app.page, ana);
    await claim(app.page, 'Red1');
    // The binding outlived it all.
    assert.equal(await text(app.page, '#lp1'), 'gamepad1: Xbox Controller');
    await openDriverView(app.page);
    await packetsFlow(server);
    const { hex } = (await server.inputs()).Red1['1'];
    assert.equal(hex.slice(16, 20), '3273', `lx 0.9 in ${hex}`);
  });
});
