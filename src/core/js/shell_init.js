// The shell's own page script: call routing and event dispatch behind the bridge object.
// Injected into every page's own world before the page's scripts. Calls go to the shell's
// transport, which lives in a world of its own, by window.postMessage; answers and events come
// back as scripts that name the document they are meant for, and do nothing in any other.
(function () {
  'use strict';
  if (window.__BRIDGE_INTERNALS__) return;

  // The shell's limits (core/bridge/message.hpp, filled in when the script is built): the most it
  // reads of a message, and so the largest call text, the transport's part added; the deepest
  // nesting it reads.
  var SHELL_BYTES = @MAX_MESSAGE_BYTES@;
  var MAX_BYTES = @MAX_CALL_BYTES@;
  var MAX_DEPTH = @MAX_MESSAGE_DEPTH@;
  var utf8Size = @UTF8_SIZE@;
  // Taken now, before any page script could replace them.
  var postMessage = window.postMessage.bind(window);
  var setTimer = window.setTimeout.bind(window);
  var DOCUMENT = (function () {
    var bytes = crypto.getRandomValues(new Uint8Array(@DOCUMENT_ID_LENGTH@ / 2));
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

  // The page's budget of calls and bytes a second (core/bridge/message.hpp, which says why):
  // a call past it is refused at once. A second begins with a call and ends in a timer task of its
  // own. A call counts with the transport's part.
  var CALLS_PER_SECOND = @PAGE_CALLS_PER_SECOND@;
  var BYTES_PER_SECOND = @PAGE_CALL_BYTES_PER_SECOND@;
  var TRANSPORT_BYTES = @TRANSPORT_CALL_BYTES@;
  var budget = { calls: CALLS_PER_SECOND, bytes: BYTES_PER_SECOND, running: false };

  function renewBudget() {
    budget.calls = CALLS_PER_SECOND;
    budget.bytes = BYTES_PER_SECOND;
    budget.running = false;
  }

  // The reason the shell would not answer this call, or null; a call that passes is counted.
  function refusal(text) {
    var bytes = utf8Size(text, MAX_BYTES);
    if (bytes > MAX_BYTES) return 'the call comes to more than the ' + SHELL_BYTES + ' bytes of UTF-8 the shell reads';
    var depth = depthOf(text);
    if (depth > MAX_DEPTH) return 'the call is nested ' + depth + ' levels deep, more than the ' + MAX_DEPTH + ' levels the shell reads';
    bytes += TRANSPORT_BYTES;
    if (budget.calls < 1 || budget.bytes < bytes) {
      return 'the page has made ' + CALLS_PER_SECOND + ' calls or ' + BYTES_PER_SECOND +
        ' bytes of calls within a second, the most the shell takes; try again in a second';
    }
    budget.calls -= 1;
    budget.bytes -= bytes;
    if (!budget.running) {
      budget.running = true;
      setTimer(renewBudget, 1000);
    }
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
