// The match server (or the link to it) takes connections but answers nothing for 40 s, then answers
// again: the program's lobby finds the server again on its own, without a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from '../js/app_harness.js';
import { fakeServer } from '../js/http.js';
import { chooseServer, signIn } from '../js/station_flow.js';
import { sleep, waitText } from '../js/page.js';

const lobbyOf = (phase) => ({ json: { phase, lobby: { slots: {} }, connected: [] } });

describe('a server that falls silent for a while', () => {
  let server;
  let app;
  before(async () => {
    server = await fakeServer({
      'GET /api/state': { json: {} },
      'POST /api/login': { json: { token: 'tok-1' } },
      'GET /api/me': { json: { display_name: 'Ana', slot: null } },
      'GET /api/lobby': lobbyOf('before the silence'),
    });
    app = await startApp();
    await chooseServer(app.page, server.url);
    await signIn(app.page, { username: 'ana', password: 'pw' });
    await waitText(app.page, '#phase', 'before the silence');
  });
  after(async () => {
    await app?.stop();
    await server?.close();
  });

  test('the lobby shows the server\'s new state soon after it answers again', async () => {
    server.hush(true);
    await sleep(40000);
    const held = server.requests.length;
    server.route('GET /api/lobby', lobbyOf('after the silence'));
    server.hush(false);
    const back = Date.now();
    await waitText(app.page, '#phase', 'after the silence', 15000);
    assert.ok(Date.now() - back < 15000);
    // A request of the user's own is answered too.
    const me = await app.page.evaluate(() => api('/api/me'));
    assert.deepEqual(me, { display_name: 'Ana', slot: null });
    assert.ok(server.requests.length > held);
  });
});
