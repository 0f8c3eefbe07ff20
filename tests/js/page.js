'use strict';
// Opens the page in its own browser context (own local storage), with optional test doubles
// installed before the page's script runs.

// Test doubles, each run in the page before any of its scripts.
const DOUBLES = {
  // navigator.getGamepads() returns what the test puts into window.__pads (see setPads).
  gamepads: function () {
    window.__pads = [];
    Object.defineProperty(Navigator.prototype, 'getGamepads', {
      configurable: true,
      value() { return window.__pads.map((p) => (p ? { ...p } : null)); },
    });
  },
  // Records every tone: { at (page ms), type, freq, gain, ms } in window.__audio.tones, and the
  // number of audio contexts made in window.__audio.contexts.
  audio: function () {
    const Real = window.AudioContext;
    window.__audio = { contexts: 0, tones: [] };
    window.AudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        window.__audio.contexts += 1;
      }
      createOscillator() {
        const osc = super.createOscillator();
        const ctx = this;
        let target = null;
        const { connect, start, stop } = osc;
        osc.connect = function (node, ...rest) { target = node; return connect.call(this, node, ...rest); };
        osc.start = function (...args) {
          this.__tone = {
            at: performance.now(),
            type: this.type,
            freq: this.frequency.value,
            gain: target && target.gain ? target.gain.value : null,
            ms: null,
          };
          window.__audio.tones.push(this.__tone);
          return start.apply(this, args);
        };
        osc.stop = function (when) {
          if (this.__tone) this.__tone.ms = Math.round((when - ctx.currentTime) * 1000);
          return stop.call(this, when);
        };
        return osc;
      }
    };
  },
  // Drops the page's 2000 ms lobby timer, so that only the test's own actions send requests.
  quietLobby: function () {
    const realSet = window.setInterval;
    window.setInterval = function (fn, ms, ...rest) {
      if (ms === 2000) return 0;
      return realSet.call(window, fn, ms, ...rest);
    };
  },
  // Records the address of every fetch in window.__fetches and counts the runs of the page's
  // 2000 ms lobby timer in window.__polls.
  pollWatch: function () {
    const realFetch = window.fetch;
    window.__fetches = [];
    window.fetch = function (url, ...rest) {
      window.__fetches.push(String(url));
      return realFetch.call(window, url, ...rest);
    };
    const realSet = window.setInterval;
    window.__polls = 0;
    window.setInterval = function (fn, ms, ...rest) {
      if (ms !== 2000) return realSet.call(window, fn, ms, ...rest);
      return realSet.call(window, (...a) => { window.__polls += 1; return fn(...a); }, ms, ...rest);
    };
  },
  // Keeps every peer connection made, with its constructor arguments, in window.__pcs, and the
  // live 1000 ms intervals in window.__intervals.
  rtc: function () {
    const Real = window.RTCPeerConnection;
    window.__pcs = [];
    window.RTCPeerConnection = class extends Real {
      constructor(...args) {
        super(...args);
        window.__pcs.push({ pc: this, args: args.length });
      }
    };
    const realSet = window.setInterval;
    const realClear = window.clearInterval;
    window.__intervals = new Set();
    window.setInterval = function (fn, ms, ...rest) {
      const id = realSet.call(window, fn, ms, ...rest);
      if (ms === 1000) window.__intervals.add(id);
      return id;
    };
    window.clearInterval = function (id) {
      window.__intervals.delete(id);
      return realClear.call(window, id);
    };
  },
};

// A stand-in for the native bridge object: invoke answers `app_version` with `version` (or
// rejects when version is null); listen records handlers, and window.__emit(name, payload)
// delivers an event to them. Calls are recorded in window.__bridgeCalls.
function bridgeDouble(version) {
  const handlers = {};
  window.__bridgeCalls = [];
  window.__emit = (name, payload) => {
    for (const h of handlers[name] || []) h({ event: name, id: 1, payload });
  };
  window.__BRIDGE__ = {
    core: {
      invoke(cmd, args) {
        window.__bridgeCalls.push({ cmd, args });
        if (cmd === 'app_version' && version !== null) return Promise.resolve(version);
        return Promise.reject(new Error(`Command ${cmd} not found`));
      },
    },
    event: {
      listen(name, handler) {
        window.__bridgeCalls.push({ listen: name });
        (handlers[name] = handlers[name] || []).push(handler);
        return Promise.resolve(() => {});
      },
    },
  };
}

// Opens `${base}/index.html` in a fresh browser context.
//   storage: local-storage entries set before the page loads
//   doubles: names from DOUBLES; bridge: a version text (or null) to install the bridge double
// Resolves to { page, context, dialogs, errors, close() }: dialogs holds the texts of alerts
// (each accepted), errors the page's uncaught errors.
async function openPage(browser, base, { storage = null, doubles = [], bridge, path = '/index.html' } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const dialogs = [];
  const errors = [];
  page.on('dialog', async (d) => { dialogs.push(d.message()); await d.accept(); });
  page.on('pageerror', (e) => errors.push(e));
  for (const name of doubles) await page.evaluateOnNewDocument(DOUBLES[name]);
  if (bridge !== undefined) await page.evaluateOnNewDocument(bridgeDouble, bridge);
  if (storage) {
    await page.goto(`${base}/__blank`);
    await page.evaluate((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, storage);
  }
  await page.goto(base + path);
  return { page, context, dialogs, errors, close: () => context.close() };
}

// The text of the element `sel`, or null when there is none.
const text = (page, sel) => page.$eval(sel, (e) => e.textContent).catch(() => null);

// Waits until the element's text equals `expected` (a string) or matches it (a RegExp).
async function waitText(page, sel, expected, timeout = 15000) {
  try {
    await page.waitForFunction((s, e, isRe) => {
      const el = document.querySelector(s);
      if (!el) return false;
      return isRe ? new RegExp(e[0], e[1]).test(el.textContent) : el.textContent === e;
    }, { timeout, polling: 20 }, sel, expected instanceof RegExp ? [expected.source, expected.flags] : expected, expected instanceof RegExp);
  } catch (err) {
    throw new Error(`${sel}: expected ${expected}, have ${JSON.stringify(await text(page, sel))}`);
  }
}

// Which screen is shown (the id of the one section.screen without the hidden attribute).
const shownScreen = (page) => page.evaluate(() => [...document.querySelectorAll('.screen')].filter((s) => !s.hidden).map((s) => s.id).join(','));

async function waitScreen(page, id, timeout = 15000) {
  try {
    await page.waitForFunction((want) => {
      const shown = [...document.querySelectorAll('.screen')].filter((s) => !s.hidden).map((s) => s.id);
      return shown.length === 1 && shown[0] === want;
    }, { timeout, polling: 20 }, id);
  } catch (err) {
    throw new Error(`expected screen ${id}, shown: ${await shownScreen(page)}`);
  }
}

// A browser Gamepad object as the standard mapping presents it (17 buttons, 4 axes).
//   pressed: button indices held down; values: { index: analog value }; axes: [lx, ly, rx, ry]
function gamepad({ index, id = `Test pad ${index}`, axes = [0, 0, 0, 0], pressed = [], values = {} }) {
  const buttons = [];
  for (let i = 0; i < 17; i += 1) {
    const down = pressed.includes(i);
    buttons.push({ pressed: down, touched: down, value: values[i] !== undefined ? values[i] : (down ? 1 : 0) });
  }
  return { index, id, connected: true, mapping: 'standard', axes, buttons, timestamp: 0 };
}

// Puts the given Gamepad objects (or nulls) into navigator.getGamepads() of the page.
const setPads = (page, pads) => page.evaluate((p) => { window.__pads = p; }, pads);

// The address and the token that the page keeps in its local storage (null when absent).
const storageOf = (page) => page.evaluate(() => ({ server: localStorage.getItem('qv.server'), token: localStorage.getItem('qv.token') }));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

module.exports = { DOUBLES, openPage, text, waitText, shownScreen, waitScreen, gamepad, setPads, storageOf, sleep };
