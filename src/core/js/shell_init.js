// The shell's own page script: call routing and event dispatch behind the bridge object.
// Injected into every page before the page's scripts; the transport comes just before it.
(function () {
  'use strict';
  if (window.__BRIDGE_INTERNALS__) return;

  var KEY = '__INVOKE_KEY__';
  var transport = window.__BRIDGE_TRANSPORT__;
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

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      var text;
      try {
        text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, key: KEY, id: id });
      } catch (e) {
        reject(e);
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      transport.post(text);
    });
  }

  function settle(id, ok, value) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  function dispatch(event, handlers, payload) {
    for (var i = 0; i < handlers.length; i++) {
      var entry = callbacks.get(handlers[i][0]);
      if (!entry) continue;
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
