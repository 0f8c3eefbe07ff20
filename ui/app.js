// ZEPHRIK Driver Station page. An ordinary script, run once at the end of the body.
'use strict';

// ---------------------------------------------------------------------------
// Page helpers

const $ = (sel) => document.querySelector(sel);

function show(id) {
  for (const s of document.querySelectorAll('.screen')) s.hidden = true;
  $(id).hidden = false;
}

// The toast element holds the handle of its pending hide timer, `hideTimer`, while it is shown.
function toast(text, ms = 2500) {
  const t = $('#toast');
  t.textContent = text;
  t.style.display = 'block';
  if (t.hideTimer) clearTimeout(t.hideTimer);
  t.hideTimer = setTimeout(() => {
    t.style.display = 'none';
    t.hideTimer = null;
  }, ms);
}

// Builds an element with an optional class and plain text.
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

// ---------------------------------------------------------------------------
// Server API client, address and sign-in

let server = localStorage.getItem('qv.server') || '';
let token = localStorage.getItem('qv.token') || '';
let me = null;

const SCHEMES = ['http://', 'https://'];

// opts: method (default GET), body (JSON text), limitMs: give up after that long (no limit when absent).
async function api(path, opts = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = 'Bearer ' + token;
  const init = { method: opts.method || 'GET', headers, body: opts.body };
  let limit = null;
  if (opts.limitMs) {
    const ctl = new AbortController();
    init.signal = ctl.signal;
    limit = setTimeout(() => ctl.abort(), opts.limitMs);
  }
  let res;
  let text;
  try {
    res = await fetch(server + path, init);
    text = await res.text();
  } finally {
    clearTimeout(limit);
  }
  if (!res.ok) {
    let data = null;
    try { data = JSON.parse(text); } catch (_) { /* not JSON: the status text is the message */ }
    if (data === null) throw new Error(res.statusText);
    throw new Error(data.error === undefined || data.error === null ? '' : String(data.error));
  }
  return JSON.parse(text);
}

function normaliseAddress(text) {
  let a = text.trim();
  if (a.endsWith('/')) a = a.slice(0, -1);
  if (!SCHEMES.some((s) => a.startsWith(s))) a = 'http://' + a;
  return a;
}

function withoutScheme(addr) {
  const s = SCHEMES.find((p) => addr.startsWith(p));
  return s ? addr.slice(s.length) : addr;
}

function forgetToken() {
  token = '';
  localStorage.removeItem('qv.token');
}

async function boot() {
  if (!server) { show('#s-server'); return; }
  if (!token) { show('#s-login'); return; }
  try {
    me = await api('/api/me');
    $('#whoami').textContent = me.display_name + ' @ ' + withoutScheme(server);
    show('#s-lobby');
    await refreshLobby();
  } catch (_) {
    forgetToken();
    show('#s-login');
  }
}

async function submitServer(e) {
  e.preventDefault();
  const addr = normaliseAddress($('#server').value);
  if (addr !== server) {
    forgetToken();
    me = null;
  }
  server = addr;
  localStorage.setItem('qv.server', server);
  $('#servererr').textContent = '';
  try {
    await fetch(addr + '/api/state');
  } catch (err) {
    $('#servererr').textContent = 'Cannot reach ' + addr + ' (' + err.message + ')';
    return;
  }
  await boot();
}

async function submitLogin(e) {
  e.preventDefault();
  $('#loginerr').textContent = '';
  try {
    const body = JSON.stringify({ username: $('#u').value, password: $('#p').value });
    const reply = await api('/api/login', { method: 'POST', body });
    token = reply.token == null ? '' : String(reply.token);
    localStorage.setItem('qv.token', token);
  } catch (err) {
    $('#loginerr').textContent = err.message;
    return;
  }
  await boot();
}

async function logout() {
  try { await api('/api/logout', { method: 'POST' }); } catch (_) { /* signing out locally all the same */ }
  forgetToken();
  me = null;
  show('#s-login');
}

// ---------------------------------------------------------------------------
// Lobby and station control

const ORDER = ['Red1', 'Red2', 'Blue1', 'Blue2'];
let lobby = null;

const post = (path, body) => api(path, { method: 'POST', body: body === undefined ? undefined : JSON.stringify(body) });

function stationCard(k, s, connected) {
  const own = !!me && k === me.slot;
  const card = el('div', 'slot ' + (k.startsWith('Red') ? 'red' : 'blue') + (own ? ' mine' : ''));

  const name = el('div', 'row');
  name.append(el('b', '', k), el('span', 'pill', s.robot ? s.robot : ''), el('span', 'pill', s.auto ? s.auto : 'no auto'));

  const holder = el('div');
  holder.style.minHeight = '22px';
  holder.style.fontWeight = '600';
  if (s.display_name) {
    holder.append(String(s.display_name));
    if (s.ready) holder.append(' ', el('span', 'ok', '✓ ready'));
  } else {
    holder.append(el('span', 'muted', 'open'));
  }

  const stream = el('div', 'muted', connected.includes(k) ? '● streaming' : '○ not connected');

  const claim = el('button', own ? '' : 'primary', own ? 'Your station' : 'Take this station');
  claim.type = 'button';
  claim.disabled = !!s.user && !own;
  claim.addEventListener('click', async () => {
    try {
      await post('/api/slot', { slot: k });
    } catch (err) {
      alert(err.message);
      return;
    }
    await refreshLobby();
  });

  card.append(name, holder, stream, claim);
  return card;
}

function drawLobby() {
  const roster = (lobby && lobby.lobby && lobby.lobby.slots) || {};
  const connected = (lobby && Array.isArray(lobby.connected)) ? lobby.connected : [];
  $('#phase').textContent = lobby && lobby.phase != null ? String(lobby.phase) : '';
  $('#slots').replaceChildren(...ORDER.map((k) => stationCard(k, roster[k] || {}, connected)));
  const held = !!(me && me.slot);
  for (const id of ['#ready', '#unready', '#leave', '#toplay']) $(id).disabled = !held;
}

// limitMs: a time limit for each of the two requests (none when absent, as for every user action).
async function refreshLobby(limitMs) {
  if (!me || $('#s-lobby').hidden) return;
  try {
    lobby = await api('/api/lobby', { limitMs });
    me = await api('/api/me', { limitMs });
  } catch (_) {
    return;
  }
  drawLobby();
}

// The lobby timer's requests give up after this long. A server (or a venue's link) that takes
// connections and then stops answering would otherwise keep every request waiting for good; with
// a refresh every 2 s, all the connections the web view keeps to one server would soon be held,
// and the page could not reach that server again once it answers. 10 s is ample for a slow
// server and brings the lobby back soon after it recovers.
const POLL_LIMIT_MS = 10000;
let polling = false;  // the timer's refresh is still waiting for an answer

// The timer's refresh: none starts while the previous one still waits; a given-up one fails silently.
async function pollLobby() {
  if (polling) return;
  polling = true;
  try {
    await refreshLobby(POLL_LIMIT_MS);
  } finally {
    polling = false;
  }
}

// Runs a lobby request and redraws on success; a failure is dropped.
async function lobbyAction(path, body) {
  try { await post(path, body); } catch (_) { return; }
  await refreshLobby();
}

async function demoAction(path, done) {
  let msg;
  try {
    await post(path);
    msg = done;
  } catch (err) {
    msg = err.message;
  }
  $('#demomsg').textContent = msg;
}

// ---------------------------------------------------------------------------
// Gamepad binding and input packets

const IS_NATIVE = typeof __BRIDGE__ !== 'undefined' && !!__BRIDGE__ && !!__BRIDGE__.event;
let nativePads = [];
const bound = [null, null];          // pad id bound to gamepad1 and gamepad2
const lastStart = new Map();         // pad id -> START seen down at its last evaluation
let seq = 0;

// Browser button index (standard mapping) -> mask bit, in bit order.
const BTN = [
  [0, 0], [1, 1], [2, 2], [3, 3], [4, 4], [5, 5], [8, 6], [9, 7],
  [16, 8], [10, 9], [11, 10], [12, 11], [13, 12], [14, 13], [15, 14],
];
const START_BUTTON = 9;
const PAD_LABELS = [
  { prefix: 'gamepad1: ', ids: ['#p1', '#lp1'] },
  { prefix: 'gamepad2: ', ids: ['#p2', '#lp2'] },
];
const AXES = ['lx', 'ly', 'rx', 'ry', 'lt', 'rt'];

const num = (v) => (typeof v === 'number' && !Number.isNaN(v) ? v : 0);

function browserPads() {
  if (!navigator.getGamepads) return [];
  let list;
  try { list = navigator.getGamepads(); } catch (_) { return []; }
  const pads = [];
  for (const gp of list || []) {
    if (!gp) continue;
    const axes = gp.axes || [];
    const buttons = gp.buttons || [];
    const pressed = (i) => !!(buttons[i] && buttons[i].pressed);
    const value = (i) => (buttons[i] ? num(buttons[i].value) : 0);
    let mask = 0;
    for (const [index, bit] of BTN) if (pressed(index)) mask |= 1 << bit;
    pads.push({
      id: gp.index,
      name: gp.id,
      lx: num(axes[0]),
      ly: 0 - num(axes[1]),
      rx: num(axes[2]),
      ry: 0 - num(axes[3]),
      lt: value(6),
      rt: value(7),
      buttons: mask,
      start_pressed: pressed(START_BUTTON),
    });
  }
  return pads;
}

function currentPads() {
  return IS_NATIVE ? nativePads : browserPads();
}

// The connected pad bound to gamepad1 (slot 0) or gamepad2 (slot 1), if any.
function boundPad(pads, slot) {
  const id = bound[slot];
  return id === null ? undefined : pads.find((p) => p.id === id);
}

function updateBinding(pads) {
  for (const p of pads) {
    const down = !!p.start_pressed;
    if (down && !lastStart.get(p.id) && !bound.includes(p.id)) {
      const free = bound.indexOf(null);
      if (free >= 0) bound[free] = p.id;
    }
    lastStart.set(p.id, down);
  }
  PAD_LABELS.forEach(({ prefix, ids }, i) => {
    const pad = boundPad(pads, i);
    let text = 'press START';
    let cls = 'pad';
    if (pad) {
      text = String(pad.name ?? '').slice(0, 26);
      cls = 'pad on';
    } else if (bound[i] !== null) {
      text = 'disconnected';
      cls = 'pad wait';
    }
    for (const sel of ids) {
      $(sel).textContent = prefix + text;
      $(sel).className = cls;
    }
  });
  const n = pads.length;
  $('#padsum').textContent = n + ' gamepad' + (n === 1 ? '' : 's') + ' ' + (IS_NATIVE ? '(native)' : '(browser)');
}

// The page clock as packets carry it: whole milliseconds since load, modulo 2^32.
function clockMs() {
  return Math.floor(performance.now()) % 4294967296;
}

function encodeAxis(v) {
  return Math.round(Math.max(-1, Math.min(1, num(v))) * 32767);
}

function packet(padNo, pad) {
  const buf = new ArrayBuffer(22);
  const dv = new DataView(buf);
  dv.setUint8(0, 0xb2);
  dv.setUint8(1, padNo);
  dv.setUint16(2, seq & 0xffff, true);
  seq += 1;
  dv.setUint32(4, clockMs(), true);
  AXES.forEach((k, i) => dv.setInt16(8 + 2 * i, encodeAxis(pad[k]), true));
  dv.setUint16(20, num(pad.buttons) & 0xffff, true);
  return buf;
}

function tickPads() {
  const pads = currentPads();
  updateBinding(pads);
  if (spectating !== null || !input || input.readyState !== 'open') return;
  try {
    bound.forEach((_, i) => {
      const pad = boundPad(pads, i);
      if (pad) input.send(packet(i + 1, pad));
    });
  } catch (_) {
    // a failed send ends this tick; the next one sends the state of its moment
  }
}

// ---------------------------------------------------------------------------
// Driver-view video session

let pc = null;
let input = null;
let events = null;
let spectating = null;
const rtts = [];
let _stats;  // the statistics timer of the latest session that started one
// Raised by every disconnect: an opening that sees another value has been superseded.
let session = 0;

function onEcho(e) {
  if (!(e.data instanceof ArrayBuffer) || e.data.byteLength < 8) return;
  const rtt = clockMs() - new DataView(e.data).getUint32(4, true);
  if (rtt >= 0 && rtt < 5000) {
    rtts.push(rtt);
    if (rtts.length > 200) rtts.shift();
  }
}

async function statsTick() {
  const conn = pc;
  if (!conn) return;
  let report;
  try { report = await conn.getStats(); } catch (_) { return; }
  if (conn !== pc) return;
  let fps = '';
  let dropped = 0;
  let decoder = '';
  let hardwareMark = '';
  report.forEach((s) => {
    if (s.type !== 'inbound-rtp' || s.kind !== 'video') return;
    fps = s.framesPerSecond ? s.framesPerSecond : '';
    dropped = s.framesDropped ?? 0;
    decoder = s.decoderImplementation ?? '';
    hardwareMark = s.powerEfficientDecoder === true ? 'HW' : s.powerEfficientDecoder === false ? 'SW' : '';
  });
  const sorted = rtts.slice().sort((a, b) => a - b);
  const median = sorted.length ? sorted[Math.floor(sorted.length / 2)] : '-';
  $('#stats').textContent = fps + ' fps · dropped ' + dropped + ' · input rtt ' + median + ' ms · decoder ' + hardwareMark + ' ' + decoder;
}

async function connect(spectateSlot) {
  disconnect();
  const gen = session;
  const watch = spectateSlot ? spectateSlot : null;
  spectating = watch;
  let conn = null;
  const superseded = () => {
    if (gen === session) return false;
    if (conn && conn !== pc) { try { conn.close(); } catch (_) { /* already closed */ } }
    return true;
  };
  try {
    me = await api('/api/me');
    if (superseded()) return;
    $('#slot').textContent = watch ? 'watching ' + watch : me.display_name + ' · ' + (me.slot ? me.slot : 'no station');
    $('#conn').textContent = 'connecting…';
    if (!watch && !me.slot) {
      $('#conn').textContent = 'claim a station first';
      return;
    }

    conn = new RTCPeerConnection();
    pc = conn;
    conn.addTransceiver('video', { direction: 'recvonly' });
    input = conn.createDataChannel('input', { ordered: false, maxRetransmits: 0 });
    input.binaryType = 'arraybuffer';
    events = conn.createDataChannel('events');

    conn.ontrack = (e) => {
      $('#v').srcObject = e.streams && e.streams[0] ? e.streams[0] : new MediaStream([e.track]);
    };
    conn.onconnectionstatechange = () => {
      if (pc) $('#conn').textContent = pc.connectionState;
    };
    input.onmessage = onEcho;
    events.onmessage = onEvent;

    const offer = await conn.createOffer();
    if (superseded()) return;
    await conn.setLocalDescription(offer);
    if (superseded()) return;
    const req = { type: 'offer', sdp: offer.sdp };
    if (watch) {
      req.slot = watch;
      req.spectate = true;
    }
    const answer = await post('/api/offer', req);
    if (superseded()) return;
    await conn.setRemoteDescription({ type: 'answer', sdp: answer.sdp });
    if (superseded()) return;
    _stats = setInterval(statsTick, 1000);
  } catch (_) {
    // every failed step ends the opening silently
    superseded();
  }
}

function disconnect() {
  session += 1;
  if (_stats !== undefined) clearInterval(_stats);
  if (pc) { try { pc.close(); } catch (_) { /* closing never fails the caller */ } }
  pc = null;
  input = null;
  events = null;
  $('#v').srcObject = null;
}

function fullscreen() {
  const root = document.documentElement;
  if (!root.requestFullscreen) return;
  try {
    const p = root.requestFullscreen();
    if (p && p.catch) p.catch(() => {});
  } catch (_) { /* a refusal is ignored */ }
}

// ---------------------------------------------------------------------------
// Match events, cues and sounds

// Cue name -> toast text and tones. A tone is [Hz, ms, start ms after the cue, wave, gain];
// wave and gain default to a square wave at 0.15.
const CUE_TOASTS = {
  CountdownStart: { toast: '3… 2… 1…', tones: [[880, 120, 0], [880, 120, 1000], [880, 120, 2000], [1320, 400, 3000]] },
  AutoStart: { toast: 'AUTO — hands off!', tones: [] },
  AutoEnd: { toast: 'AUTO over', tones: [[440, 600, 0]] },
  TeleopStart: { toast: 'DRIVERS: GO!', tones: [[1046, 150, 0], [1318, 150, 170], [1568, 300, 340]] },
  EndgameUnlocked: { toast: 'FLOWER ownership unlocked', tones: [[660, 200, 0], [880, 200, 220]] },
  Final20: { toast: '20 seconds', tones: [[300, 900, 0, 'sawtooth', 0.12]] },
  MatchEnd: { toast: 'MATCH OVER', tones: [[220, 1200, 0, 'square', 0.2]] },
  Settled: { toast: 'Final score', tones: [] },
  Staged: { toast: 'Match staged', tones: [] },
  Reset: { toast: 'Field reset', tones: [] },
};
const ENTER_NECTAR = JSON.stringify({ type: 'enter_nectar' });
let actx;

const knownCue = (name) => typeof name === 'string' && Object.prototype.hasOwnProperty.call(CUE_TOASTS, name);

function beep(freq, ms, type = 'square', gain = 0.15) {
  try {
    if (!actx) actx = new (window.AudioContext || window.webkitAudioContext)();
    const osc = actx.createOscillator();
    osc.type = type;
    osc.frequency.value = freq;
    const amp = actx.createGain();
    amp.gain.value = gain;
    osc.connect(amp);
    amp.connect(actx.destination);
    osc.start();
    osc.stop(actx.currentTime + ms / 1000);
  } catch (_) {
    // no tone, nothing reported
  }
}

function playCue(name) {
  if (!knownCue(name)) return;
  for (const [freq, ms, at, type, gain] of CUE_TOASTS[name].tones) setTimeout(() => beep(freq, ms, type, gain), at);
}

function onState(m) {
  const b = $('#nectar');
  b.hidden = false;
  b.textContent = 'Enter NECTAR (' + m.nectar_allowed + ' allowed · ' + m.nectar_left + ' left)';
  b.disabled = !(m.nectar_allowed > 0);
  // The last notice shown is page-wide, on the global object (absent until the first one): it
  // outlives every session, so a state that repeats it shows nothing.
  if (typeof m.notice === 'string' && m.notice !== '' && m.notice !== window.__lastNotice) {
    window.__lastNotice = m.notice;
    toast(m.notice, 2000);
  }
}

function onEvent(e) {
  if (typeof e.data !== 'string') return;
  let m;
  try { m = JSON.parse(e.data); } catch (_) { return; }
  if (m === null || typeof m !== 'object') return;
  if (m.type === 'state') {
    onState(m);
  } else if (m.type === 'cue') {
    if (knownCue(m.cue)) toast(CUE_TOASTS[m.cue].toast);
    playCue(m.cue);
  } else if (m.type === 'notice') {
    if (m.text !== undefined && m.text !== null) toast(String(m.text));
  }
}

function enterNectar() {
  if (!events || events.readyState !== 'open') return;
  try { events.send(ENTER_NECTAR); } catch (_) { /* nothing is sent, nothing shown */ }
}

async function controlMatch(cmd) {
  const buttons = [$('#match-reset'), $('#match-start')];
  for (const b of buttons) b.disabled = true;
  try {
    await post('/api/match', { cmd });
    toast(cmd === 'reset' ? 'Match reset. Click Start when ready.' : 'Starting match…');
  } catch (err) {
    toast(err.message, 5000);
  }
  for (const b of buttons) b.disabled = false;
}

// ---------------------------------------------------------------------------
// Start

$('#server').value = server;

$('#serverform').addEventListener('submit', submitServer);
$('#loginform').addEventListener('submit', submitLogin);
$('#logout').addEventListener('click', logout);
$('#settings').addEventListener('click', () => show('#s-server'));

$('#ready').addEventListener('click', () => lobbyAction('/api/ready', { ready: true }));
$('#unready').addEventListener('click', () => lobbyAction('/api/ready', { ready: false }));
$('#leave').addEventListener('click', () => lobbyAction('/api/slot', { slot: null }));
$('#toplay').addEventListener('click', () => { show('#s-play'); connect(null); });
$('#watch').addEventListener('click', () => { show('#s-play'); connect($('#watchslot').value); });
$('#demo').addEventListener('click', () => demoAction('/api/demo', 'Demo started — watch a view.'));
$('#demostop').addEventListener('click', () => demoAction('/api/demo/stop', 'Demo stopped.'));
$('#back').addEventListener('click', () => { disconnect(); show('#s-lobby'); refreshLobby(); });
setInterval(pollLobby, 2000);

if (IS_NATIVE) {
  const listen = (name, handler) => {
    try { Promise.resolve(__BRIDGE__.event.listen(name, handler)).catch(() => {}); } catch (_) { /* not noticed */ }
  };
  listen('pads', (e) => { nativePads = e.payload; tickPads(); });
  listen('pads_error', (e) => toast('Gamepad error: ' + e.payload, 6000));
} else {
  setInterval(tickPads, 8);
}
setInterval(() => updateBinding(currentPads()), 250);

$('#fs').addEventListener('click', fullscreen);
$('#nectar').addEventListener('click', enterNectar);
$('#match-start').addEventListener('click', () => controlMatch('start'));
$('#match-reset').addEventListener('click', () => controlMatch('reset'));

if (IS_NATIVE && __BRIDGE__.core) {
  try {
    Promise.resolve(__BRIDGE__.core.invoke('app_version'))
      .then((v) => { $('#ver').textContent = 'v' + v; }, () => {});
  } catch (_) { /* the header keeps its version text */ }
}
boot();
