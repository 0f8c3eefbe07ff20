'use strict';
// Small loopback HTTP servers for tests: a static file server and scripted fakes of the match server.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const HOST = '127.0.0.1';
const REPO = path.resolve(__dirname, '..', '..');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
};

// Every server started here that is still open; closeAll() ends them (for a test file's
// after-hook, so that a failed test leaves nothing running).
const open = new Set();

async function closeAll() {
  await Promise.all([...open].map((h) => h.close()));
}

// Starts `server` on 127.0.0.1 with a free port; resolves to its base URL and a close() that
// also ends open (hanging) connections.
function listen(server) {
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, HOST, () => {
      const { port } = server.address();
      let closing = null;
      const handle = {
        url: `http://${HOST}:${port}`,
        port,
        close: () => {
          if (!closing) {
            open.delete(handle);
            closing = new Promise((done) => {
              for (const s of sockets) s.destroy();
              server.close(() => done());
            });
          }
          return closing;
        },
      };
      open.add(handle);
      resolve(handle);
    });
  });
}

// Serves the files below `root` (default: the page folder ui/). GET /__blank is an empty page on
// the same origin, for setting up local storage before the page itself loads.
async function serveDir(root = path.join(REPO, 'ui')) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/__blank') {
      res.writeHead(200, { 'Content-Type': MIME['.html'] });
      res.end('<!doctype html><title>blank</title>');
      return;
    }
    const file = path.resolve(base, '.' + decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(fs.readFileSync(file));
  });
  return listen(server);
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'Content-Type, Authorization',
  'Access-Control-Allow-Methods': 'GET, POST',
};

// A scripted stand-in for the match server.
//   routes: { 'GET /api/me': reply, 'POST /api/login': (req) => reply, ... } ; later changes with route().
//   reply:  { status = 200, json, text, statusText, headers, delay (ms), hang: true, gate: Promise }
//           A function route gets the recorded request and may return a reply or a Promise of one.
//   Unknown routes answer 404 with an ErrorReply. Preflights are answered (and recorded in
//   `preflights`); pass { cors: false } for a server that allows no other origin.
// Every request other than a preflight is recorded in `requests` as { method, path, headers, body, at }.
// hush(true) makes the server take connections and answer nothing, preflights included, until
// hush(false); the requests that arrived meanwhile are never answered.
async function fakeServer(routes = {}, { cors = true } = {}) {
  const table = new Map(Object.entries(routes));
  const requests = [];
  const preflights = [];
  const waiters = [];
  const corsHeaders = cors ? CORS : {};
  let hushed = false;

  const server = http.createServer((req, res) => {
    if (hushed) return;
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (c) => { body += c; });
    req.on('end', async () => {
      const record = { method: req.method, path: req.url, headers: req.headers, body, at: Date.now() };
      if (req.method === 'OPTIONS') {
        preflights.push(record);
        res.writeHead(204, corsHeaders);
        res.end();
        return;
      }
      requests.push(record);
      for (const w of [...waiters]) w();
      let reply = table.get(`${req.method} ${req.url}`);
      if (reply === undefined) reply = { status: 404, json: { error: 'not found' } };
      try {
        if (typeof reply === 'function') reply = await reply(record);
        if (reply.gate) await reply.gate;
        if (reply.delay) await new Promise((r) => setTimeout(r, reply.delay));
      } catch (err) {
        reply = { status: 500, json: { error: String(err && err.message) } };
      }
      if (reply.hang) return; // never answers; close() ends the connection
      const headers = { ...corsHeaders, ...(reply.headers || {}) };
      let payload = '';
      if (reply.json !== undefined) {
        headers['Content-Type'] = 'application/json';
        payload = JSON.stringify(reply.json);
      } else if (reply.text !== undefined) {
        headers['Content-Type'] = headers['Content-Type'] || 'text/plain';
        payload = reply.text;
      }
      res.statusCode = reply.status || 200;
      if (reply.statusText) res.statusMessage = reply.statusText;
      for (const [k, v] of Object.entries(headers)) res.setHeader(k, v);
      res.end(payload);
    });
  });
  const handle = await listen(server);
  return {
    ...handle,
    requests,
    preflights,
    route(key, reply) { table.set(key, reply); },
    hush(on) { hushed = on; },
    // The recorded requests whose "METHOD path" is `key`.
    sent(key) { return requests.filter((r) => `${r.method} ${r.path}` === key); },
    // Resolves once pred(requests) holds (checked at each new request).
    waitFor(pred, ms = 15000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          if (!pred(requests)) return false;
          waiters.splice(waiters.indexOf(check), 1);
          clearTimeout(timer);
          resolve(requests);
          return true;
        };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(check), 1);
          reject(new Error('fake server: expected request did not arrive'));
        }, ms);
        waiters.push(check);
        check();
      });
    },
  };
}

// An address on which nothing listens (connections are refused).
async function deadAddress() {
  const h = await listen(http.createServer());
  await h.close();
  return h.url;
}

// A gate for replies: `gate.open()` lets every reply that waits on `gate.promise` go.
function gate() {
  let open;
  const promise = new Promise((r) => { open = r; });
  return { promise, open };
}

module.exports = { HOST, REPO, CORS, serveDir, fakeServer, deadAddress, gate, listen, closeAll };
