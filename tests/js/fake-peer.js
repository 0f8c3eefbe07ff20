'use strict';
// Node side of fake_peer.py: a scripted WebRTC answerer for driver-view sessions.
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const { PYTHON } = require('./stand_in_server');

// Every peer still running; stopAll() ends them (for a test file's after-hook).
const running = new Set();

class FakePeer {
  constructor() {
    this.messages = [];   // { label, text } or { label, bytes: Buffer }, in arrival order
    this.events = [];     // every line the peer printed
    this.pending = new Map();
    this.nextId = 1;
    this.waiters = new Set();
  }

  static async start() {
    const peer = new FakePeer();
    running.add(peer);
    await peer._spawn();
    return peer;
  }

  static stopAll() {
    return Promise.all([...running].map((p) => p.stop()));
  }

  _spawn() {
    this.proc = spawn(PYTHON, [path.join(__dirname, 'fake_peer.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = readline.createInterface({ input: this.proc.stdout });
    return new Promise((resolve, reject) => {
      this.proc.once('error', reject);
      this.proc.once('exit', (code) => reject(new Error(`fake peer exited with ${code}`)));
      lines.on('line', (line) => {
        const msg = JSON.parse(line);
        if (msg.ev === 'ready') { resolve(); return; }
        if (msg.id !== undefined && this.pending.has(msg.id)) {
          const { ok, fail } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) fail(new Error(msg.error)); else ok(msg);
          return;
        }
        this.events.push(msg);
        if (msg.ev === 'message') {
          this.messages.push(msg.hex !== undefined
            ? { label: msg.label, bytes: Buffer.from(msg.hex, 'hex') }
            : { label: msg.label, text: msg.text });
        }
        for (const w of [...this.waiters]) w();
      });
    });
  }

  _call(cmd) {
    const id = this.nextId++;
    return new Promise((ok, fail) => {
      this.pending.set(id, { ok, fail });
      this.proc.stdin.write(JSON.stringify({ ...cmd, id }) + '\n');
    });
  }

  // The SDP answer to an offer; with { video: true } the peer streams a test picture.
  async answer(sdp, { video = false } = {}) {
    return (await this._call({ op: 'answer', sdp, video })).sdp;
  }

  // Sends text or bytes (Buffer / array of numbers) on the newest session's channel `label`.
  send(label, data) {
    return typeof data === 'string'
      ? this._call({ op: 'send', label, text: data })
      : this._call({ op: 'send', label, hex: Buffer.from(data).toString('hex') });
  }

  setEcho(on) { return this._call({ op: 'echo', on }); }

  closeSession() { return this._call({ op: 'close' }); }

  // Binary messages received on "input", as Buffers.
  packets() { return this.messages.filter((m) => m.label === 'input' && m.bytes).map((m) => m.bytes); }

  // Resolves once pred(this) holds; checked whenever the peer reports something.
  waitFor(pred, ms = 15000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        if (!pred(this)) return;
        this.waiters.delete(check);
        clearTimeout(timer);
        resolve(this);
      };
      const timer = setTimeout(() => {
        this.waiters.delete(check);
        reject(new Error('fake peer: condition not reached'));
      }, ms);
      this.waiters.add(check);
      check();
    });
  }

  // A fake-server route for POST /api/offer that answers through this peer.
  offerRoute({ video = false } = {}) {
    return async (req) => ({ json: { sdp: await this.answer(JSON.parse(req.body).sdp, { video }) } });
  }

  async stop() {
    running.delete(this);
    if (!this.proc || this.proc.exitCode !== null) return;
    this.proc.removeAllListeners('exit');
    const exited = new Promise((r) => this.proc.once('exit', r));
    this.proc.stdin.end();
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), 3000);
    await exited;
    clearTimeout(timer);
  }
}

module.exports = { FakePeer };
