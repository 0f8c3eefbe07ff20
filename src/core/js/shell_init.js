// The shell's own page script: call routing and event dispatch behind the bridge object.
// Injected into every page's own world before the page's scripts. Calls go to the shell's
// transport, which lives in a world of its own, by window.postMessage; answers and events come
// back as scripts that name the document they are meant for, and do nothing in any other.
(function () {
  'use strict';
  if (window.__BRIDGE_INTERNALS__) return;

  var MAX_BYTES = __MAX_MESSAGE_BYTES__;
  var MAX_DEPTH = __MAX_MESSAGE_DEPTH__;
  // Taken now, before any page script could replace it.
  var postMessage = window.postMessage.bind(window);
  var DOCUMENT = (function () {
    var bytes = crypto.getRandomValues(new Uint8Array(16));
    var hex = '';
    for (var i = 0; i < bytes.length; i++) hex += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    return hex;
  })();
  // The transport's first message: this document opens, and what came before it ends.
  postMessage({ zephrikOpen: DOCUMENT }, '*');
  var callbacks = new Map();
  var pending = new Map();
  var nextCallback = 1;
  var nextCall = 1;

  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // The deepest nesting of arrays and objects in a JSON text, strings skipped, as the shell counts it.
  function depthOf(text) {
    var depth = 0, deepest = 0, inString = false;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (inString) {
        if (c === 92) i++; // a backslash: skip the escaped character
        else if (c === 34) inString = false;
      } else if (c === 34) {
        inString = true;
      } else if (c === 91 || c === 123) {
        if (++depth > deepest) deepest = depth;
      } else if ((c === 93 || c === 125) && depth > 0) {
        depth--;
      }
    }
    return deepest;
  }

  // The reason the shell would drop this message unanswered, or null. The text is well-formed
  // UTF-16 (lone surrogates come out escaped), so each unit is 1 to 3 bytes of UTF-8.
  function refusal(text) {
    var bytes = text.length * 3 <= MAX_BYTES ? text.length : new TextEncoder().encode(text).length;
    if (bytes > MAX_BYTES) return 'the call is ' + bytes + ' bytes long, more than the ' + MAX_BYTES + ' bytes the shell reads';
    var depth = depthOf(text);
    if (depth > MAX_DEPTH) return 'the call is nested ' + depth + ' levels deep, more than the ' + MAX_DEPTH + ' levels the shell reads';
    return null;
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      var text;
      try {
        text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, id: id });
      } catch (e) {
        reject(e);
        return;
      }
      var why = refusal(text);
      if (why) {
        reject('Command ' + String(cmd) + ' refused: ' + why);
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      postMessage({ zephrikCall: text }, '*');
    });
  }

  function settle(id, ok, value) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  // A listener whose callback is gone, or never was, is ended at the shell (once), so that it does
  // not ride along on every later delivery.
  var ended = new Set();

  function dispatch(event, handlers, payload) {
    for (var i = 0; i < handlers.length; i++) {
      var entry = callbacks.get(handlers[i][0]);
      if (!entry) {
        var eventId = handlers[i][1];
        if (!ended.has(eventId)) {
          ended.add(eventId);
          invoke('plugin:event|unlisten', { event: event, eventId: eventId }).catch(function () {});
        }
        continue;
      }
      if (entry.once) callbacks.delete(handlers[i][0]);
      try {
        entry.fn({ event: event, id: handlers[i][1], payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    }
  }

  Object.defineProperty(window, '__BRIDGE_INTERNALS__', {
    value: Object.freeze({
      document: DOCUMENT,
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      settle: settle,
      dispatch: dispatch,
    }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
