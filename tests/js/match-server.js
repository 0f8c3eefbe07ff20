'use strict';
// Starts the stand-in match server (testing/match_server/server.py) on a free loopback port.
const { execFile, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { promisify } = require('node:util');

const REPO = path.resolve(__dirname, '..', '..');
const SCRIPT = path.join(REPO, 'testing', 'match_server', 'server.py');
const PYTHON = process.env.PYTHON || '/usr/bin/python3';

const available = () => fs.existsSync(SCRIPT);

// users: [{ username, display_name, password }]. Resolves to { url, usersFile, stop() }.
async function startMatchServer({ users = [], args = [] } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zds-match-'));
  const usersFile = path.join(dir, 'users.json');
  for (const u of users) {
    await promisify(execFile)(PYTHON, [SCRIPT, 'add-user', '--users', usersFile, '--username', u.username,
      '--display-name', u.display_name, '--password', u.password]);
  }
  const proc = spawn(PYTHON, [SCRIPT, '--port', '0', '--users', usersFile, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const output = [];
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('stand-in server did not start')), 15000);
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`stand-in server exited with ${code}`)); });
    readline.createInterface({ input: proc.stdout }).on('line', (line) => {
      output.push(line);
      const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
  });
  proc.removeAllListeners('exit');
  return {
    url,
    usersFile,
    output,
    async stop() {
      if (proc.exitCode === null) {
        const exited = new Promise((r) => proc.once('exit', r));
        proc.kill('SIGTERM');
        const timer = setTimeout(() => proc.kill('SIGKILL'), 3000);
        await exited;
        clearTimeout(timer);
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { available, startMatchServer, SCRIPT };
