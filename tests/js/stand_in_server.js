'use strict';
// The stand-in match server (testing/match_server/server.py) as a child process for end-to-end
// tests and benchmarks: on a free loopback port, or on a given one so that a test can stop the
// server and bring it back at the same address; with its users in a file of their own.
//
//   const server = await startStandIn({ users: [{ username, display_name, password }] });
//   server.url                      // "http://127.0.0.1:PORT"
//   await server.inputs()           // GET /api/test/inputs, with the test secret the server printed
//   await server.stop();            // SIGTERM (or { kill: true }: SIGKILL, a crash)
//   await server.restart();         // the same port and users file; sign-ins are gone
//   await server.close();           // stopped, and its users file removed
//
//   testUser('ana', 'Ana Driver')  // { username, display_name, password }: a fresh password
//
// Options: users; args (more command-line arguments, e.g. ['--match-seconds-scale', '0.1']);
// script (another entry point that takes the same arguments); env (extra environment).
const { execFile, spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { promisify } = require('node:util');
const { REPO } = require('./http');

const SERVER_SCRIPT = path.join(REPO, 'testing', 'match_server', 'server.py');
// Debian's interpreter: it is the one that sees python3-aiohttp and python3-aiortc.
const PYTHON = process.env.PYTHON || '/usr/bin/python3';
const LISTENING = /^listening on (http:\/\/127\.0\.0\.1:(\d+))$/;
const TEST_SECRET = /^test secret: (\S+)$/;
const k_start_wait_ms = 60000;

// A user for the stand-in's users file, with a fresh random password.
const testUser = (username, displayName = username) => ({
  username, display_name: displayName, password: crypto.randomBytes(9).toString('base64url'),
});

// One request to a loopback URL; resolves to { status, body } with the body parsed as JSON.
function requestJson(url, { method = 'GET', body, token, headers: extra = {} } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'Content-Type': 'application/json', ...extra };
    if (token) headers.Authorization = `Bearer ${token}`;
    const req = http.request(url, { method, headers, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => {
        try { resolve({ status: res.statusCode, body: JSON.parse(text) }); } catch (err) { reject(err); }
      });
    });
    req.on('error', reject);
    req.setTimeout(10000, () => req.destroy(new Error(`${method} ${url}: no answer`)));
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

async function startStandIn({ users = [], args = [], script = SERVER_SCRIPT, env = {}, port = 0 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-standin-'));
  const usersFile = path.join(dir, 'users.json');
  for (const u of users) {
    // name=value, so that a value beginning with "-" is not read as an option
    await promisify(execFile)(PYTHON, [SERVER_SCRIPT, 'add-user', `--users=${usersFile}`, `--username=${u.username}`,
      `--display-name=${u.display_name}`, `--password=${u.password}`]);
  }

  let proc = null;
  let exited = null;
  const server = {
    url: null,
    port,
    usersFile,
    dir,
    stderr: '',
    testSecret: null, // what the test endpoints want in X-Test-Secret; new on every start

    async start() {
      const child = spawn(PYTHON, [script, '--port', String(server.port), '--users', usersFile, ...args], {
        stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, ...env },
      });
      proc = child;
      exited = new Promise((resolve) => child.once('exit', resolve));
      child.stderr.setEncoding('utf8');
      child.stderr.on('data', (c) => { server.stderr += c; });
      const lines = readline.createInterface({ input: child.stdout });
      const url = await new Promise((resolve, reject) => {
        // Start-up imports aiortc: seconds on a loaded machine, more with several tests starting
        // at once. The bound only ends the wait for a server that hangs.
        const timer = setTimeout(() => reject(new Error(`the stand-in server did not start within ${k_start_wait_ms / 1000} s`)),
          k_start_wait_ms);
        exited.then((code) => {
          clearTimeout(timer);
          reject(new Error(`the stand-in server ended with ${code} before listening:\n${server.stderr}`));
        });
        lines.on('line', (line) => {
          const secret = TEST_SECRET.exec(line);
          if (secret) server.testSecret = secret[1];
          const m = LISTENING.exec(line);
          if (m) {
            clearTimeout(timer);
            resolve(m);
          }
        });
      }).catch(async (err) => {
        child.kill('SIGKILL');
        await exited;
        throw err;
      });
      server.url = url[1];
      server.port = Number(url[2]);
      return server;
    },

    // Ends the server; { kill: true } ends it the hard way, with no chance to close anything.
    async stop({ kill = false } = {}) {
      if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
      proc.kill(kill ? 'SIGKILL' : 'SIGTERM');
      const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },

    async restart() {
      await server.stop();
      return server.start();
    },

    async close() {
      await server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },

    api: (p, options) => requestJson(server.url + p, options),
    async inputs() {
      const { status, body } = await server.api('/api/test/inputs', { headers: { 'X-Test-Secret': server.testSecret } });
      if (status !== 200) throw new Error(`/api/test/inputs: HTTP ${status}`);
      return body;
    },
  };

  try {
    await server.start();
  } catch (err) {
    fs.rmSync(dir, { recursive: true, force: true });
    throw err;
  }
  return server;
}

module.exports = { startStandIn, testUser, requestJson, PYTHON, SERVER_SCRIPT };
