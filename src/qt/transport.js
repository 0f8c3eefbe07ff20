// Page-to-shell transport over Qt WebChannel. Calls made before the channel is up wait in a queue.
(function () {
  'use strict';
  if (window.__BRIDGE_TRANSPORT__) return;
  var queue = [];
  var target = null;

  function connect() {
    if (!(window.qt && window.qt.webChannelTransport && window.QWebChannel)) return false;
    new window.QWebChannel(window.qt.webChannelTransport, function (channel) {
      target = channel.objects.zephrik_bridge;
      var waiting = queue;
      queue = null;
      waiting.forEach(function (text) { target.post(text); });
    });
    return true;
  }

  if (!connect()) {
    var timer = setInterval(function () {
      if (connect()) clearInterval(timer);
    }, 1);
  }

  Object.defineProperty(window, '__BRIDGE_TRANSPORT__', {
    value: Object.freeze({
      post: function (text) {
        if (target) target.post(text);
        else if (queue) queue.push(text);
      },
    }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
