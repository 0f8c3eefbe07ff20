// Sign-in and the lobby inside the program, against the stand-in match server: the server form,
// a refused and an accepted sign-in, the station cards, claiming and declaring ready; the address
// and the token outlive a restart of the program, and a log-out does not.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startApp, startXvfb } from '../js/app_harness.js';
import { startStandIn, testUser } from '../js/stand_in_server.js';
import { chooseServer, claim, signIn } from '../js/station_flow.js';
import { storageOf as storage, text, waitScreen, waitText } from '../js/page.js';

const ana = testUser('ana', 'Ana Driver');
const bob = testUser('bob', 'Bob <Operator> & Co');

// Every station card as the user sees it.
const cards = (page) => page.$$eval('#slots .slot', (all) => all.map((c) => {
  const [row, holder, stream, button] = c.children;
  return {
    station: row.querySelector('b').textContent,
    cls: c.className,
    holder: holder.textContent,
    stream: stream.textContent,
    button: button.textContent,
    enabled: !button.disabled,
  };
}));

describe('sign-in and lobby inside the program', () => {
  let server;
  let xvfb;
  let dataDir;
  let app;
  let host;
  let bobToken;

  before(async () => {
    server = await startStandIn({ users: [ana, bob] });
    host = server.url.replace('http://', '');
    // Bob holds Red2 and is ready before Ana arrives.
    bobToken = (await server.api('/api/login', { method: 'POST', body: { username: bob.username, password: bob.password } })).body.token;
    await server.api('/api/slot', { method: 'POST', body: { slot: 'Red2' }, token: bobToken });
    await server.api('/api/ready', { method: 'POST', body: { ready: true }, token: bobToken });
    xvfb = await startXvfb();
    dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-signin-'));
    app = await startApp({ xvfb, dataDir });
  });
  after(async () => {
    await app?.stop();
    await xvfb?.stop();
    await server?.close();
    if (dataDir) fs.rmSync(dataDir, { recursive: true, force: true });
  });

  test('a first start shows the server form; submitting it stores the address and asks for a sign-in', async () => {
    await waitScreen(app.page, 's-server');
    assert.deepEqual(await storage(app.page), { server: null, token: null });
    await chooseServer(app.page, ` ${server.url}/ `);
    assert.deepEqual(await storage(app.page), { server: server.url, token: null });
  });

  test('a wrong password shows the server\'s refusal and keeps the sign-in screen', async () => {
    const refusal = await server.api('/api/login', { method: 'POST', body: { username: ana.username, password: 'not it' } });
    assert.ok(refusal.status >= 400 && refusal.body.error, JSON.stringify(refusal));
    await app.page.type('#u', ana.username);
    await app.page.type('#p', 'not it');
    await app.page.click('#loginform button[type=submit]');
    await waitText(app.page, '#loginerr', refusal.body.error, 10000);
    await waitScreen(app.page, 's-login');
    assert.equal((await storage(app.page)).token, null);
  });

  test('signing in shows the lobby: the user, the phase and the four stations', async () => {
    await signIn(app.page, ana);
    assert.equal(await text(app.page, '#whoami'), `Ana Driver @ ${host}`);
    const { token } = await storage(app.page);
    assert.ok(token, 'no token stored');
    assert.equal((await server.api('/api/me', { token })).body.display_name, 'Ana Driver');
    const lobby = (await server.api('/api/lobby', { token })).body;
    await waitText(app.page, '#phase', lobby.phase);
    assert.deepEqual(await cards(app.page), [
      { station: 'Red1', cls: 'slot red', holder: 'open', stream: '○ not connected', button: 'Take this station', enabled: true },
      { station: 'Red2', cls: 'slot red', holder: 'Bob <Operator> & Co ✓ ready', stream: '○ not connected', button: 'Take this station', enabled: false },
      { station: 'Blue1', cls: 'slot blue', holder: 'open', stream: '○ not connected', button: 'Take this station', enabled: true },
      { station: 'Blue2', cls: 'slot blue', holder: 'open', stream: '○ not connected', button: 'Take this station', enabled: true },
    ]);
    for (const id of ['#ready', '#unready', '#leave', '#toplay']) {
      assert.equal(await app.page.$eval(id, (e) => e.disabled), true, `${id} enabled without a station`);
    }
  });

  test('claiming a station and declaring ready show in the cards and reach the server', async () => {
    await claim(app.page, 'Blue1');
    await app.page.click('#ready');
    await app.page.waitForFunction(() => [...document.querySelectorAll('#slots .slot.mine')]
      .some((c) => c.children[1].textContent === 'Ana Driver ✓ ready'), { timeout: 10000, polling: 50 });
    const own = (await cards(app.page)).find((c) => c.station === 'Blue1');
    assert.deepEqual(own, { station: 'Blue1', cls: 'slot blue mine', holder: 'Ana Driver ✓ ready', stream: '○ not connected', button: 'Your station', enabled: true });
    const slots = (await server.api('/api/lobby', { token: bobToken })).body.lobby.slots;
    assert.equal(slots.Blue1.display_name, 'Ana Driver');
    assert.equal(slots.Blue1.ready, true);
  });

  test('another user\'s change shows at the next refresh without any click', async () => {
    await server.api('/api/slot', { method: 'POST', body: { slot: null }, token: bobToken });
    await app.page.waitForFunction(() => {
      const red2 = document.querySelectorAll('#slots .slot')[1];
      return red2 && red2.children[1].textContent === 'open' && !red2.querySelector('button').disabled;
    }, { timeout: 10000, polling: 100 });
  });

  test('after a restart the stored token leads straight back to the lobby', async () => {
    const before = await storage(app.page);
    assert.deepEqual(await app.closeWindow(), { code: 0, signal: null });
    await app.stop();
    app = await startApp({ xvfb, dataDir });
    await waitScreen(app.page, 's-lobby', 15000);
    assert.deepEqual(await storage(app.page), before);
    assert.equal(await text(app.page, '#whoami'), `Ana Driver @ ${host}`);
    assert.equal(await app.page.$eval('#server', (e) => e.value), server.url);
    await app.page.waitForFunction(() => document.querySelector('#slots .slot.mine b')?.textContent === 'Blue1',
      { timeout: 10000, polling: 50 });
  });

  test('the station can be left and taken again after the restart', async () => {
    await app.page.click('#leave');
    await app.page.waitForFunction(() => !document.querySelector('#slots .slot.mine') && document.querySelector('#toplay').disabled,
      { timeout: 10000, polling: 50 });
    await claim(app.page, 'Red1');
    assert.equal((await cards(app.page)).find((c) => c.station === 'Red1').button, 'Your station');
  });

  test('a log-out forgets the token: the next start asks for a sign-in at the stored address', async () => {
    const { token } = await storage(app.page);
    await app.page.click('#logout');
    await waitScreen(app.page, 's-login');
    assert.deepEqual(await storage(app.page), { server: server.url, token: null });
    assert.equal((await server.api('/api/me', { token })).status, 401, 'the server still takes the token');
    assert.deepEqual(await app.closeWindow(), { code: 0, signal: null });
    await app.stop();
    app = await startApp({ xvfb, dataDir });
    await waitScreen(app.page, 's-login', 15000);
    assert.deepEqual(await storage(app.page), { server: server.url, token: null });
  });
});
