// A match server reached by a host name rather than a loopback address: the page's origin is
// secure, the server's plain http, and a name is not the "potentially trustworthy" 127.0.0.1 or
// localhost, so this is the mixed-content case of a real deployment. The web engine's resolver
// maps the one name to 127.0.0.1 and nothing else resolves.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ENGINE_FLAGS, startApp } from '../js/app_harness.js';
import { startStandIn, testUser } from '../js/stand_in_server.js';
import { chooseServer, signIn } from '../js/station_flow.js';
import { text, waitText } from '../js/page.js';

const NAME = 'station.test';
const RULES = '--host-resolver-rules="';
assert.ok(ENGINE_FLAGS.includes(RULES), ENGINE_FLAGS);
const FLAGS = ENGINE_FLAGS.replace(RULES, `${RULES}MAP ${NAME} 127.0.0.1, `);

const ana = testUser('ana', 'Ana Driver');

describe('a match server by host name', () => {
  let server;
  let app;
  let byName;
  before(async () => {
    server = await startStandIn({ users: [ana] });
    byName = `http://${NAME}:${server.port}`;
    app = await startApp({ env: { QTWEBENGINE_CHROMIUM_FLAGS: FLAGS } });
  });
  after(async () => {
    await app?.stop();
    await server?.close();
  });

  test('a name that the resolver does not map cannot be reached', async () => {
    const other = `http://other.test:${server.port}`;
    await chooseServer(app.page, other, 's-server');
    await waitText(app.page, '#servererr', new RegExp(`^Cannot reach ${other.replace(/\./g, '\\.')} \\(.+\\)$`), 15000);
  });

  test('the page is a secure context, so plain http to a name is mixed content', async () => {
    assert.equal(await app.page.evaluate(() => window.isSecureContext), true);
  });

  test('the mapped name signs in and shows the lobby', async () => {
    await chooseServer(app.page, byName);
    await signIn(app.page, ana);
    assert.equal(await text(app.page, '#whoami'), `Ana Driver @ ${NAME}:${server.port}`);
    assert.equal(await app.page.evaluate(() => localStorage.getItem('qv.server')), byName);
    await app.page.waitForFunction(() => document.querySelectorAll('#slots .slot').length === 4, { timeout: 10000, polling: 50 });
  });
});
