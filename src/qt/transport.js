// Page-to-shell transport over Qt WebChannel. Runs in a script world of its own, beside Qt's
// qwebchannel.js: the page's scripts cannot reach the channel, nor the invoke key. The shell's
// script in the page's world hands each message over with window.postMessage; this side takes
// at most the shell's size limit, judged by length before anything is read, adds the key and the
// document's id, and posts it. Messages taken before the channel is up wait in a queue.
(function () {
  'use strict';
  var KEY = '__INVOKE_KEY__';
  var MAX_BYTES = __MAX_MESSAGE_BYTES__;
  var DOCUMENT_ID = /^[0-9a-f]{32}$/;
  var queue = [];
  var target = null;
  var doc = null;  // the id the shell's page script opened this document with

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

  function send(text) {
    if (target) target.post(text);
    else if (queue) queue.push(text);
  }

  if (!connect()) {
    var timer = setInterval(function () {
      if (connect()) clearInterval(timer);
    }, 1);
  }

  // The first message is the shell's page script opening the document: it is posted while the
  // document is made, before any script of the page runs, so no page script can come first.
  window.addEventListener('message', function (e) {
    if (e.source !== window) return;
    var data = e.data;
    if (data === null || typeof data !== 'object') return;
    if (doc === null) {
      if (typeof data.zephrikOpen !== 'string' || !DOCUMENT_ID.test(data.zephrikOpen)) return;
      doc = data.zephrikOpen;
      send('{"opened":"' + doc + '","key":"' + KEY + '"}');
      return;
    }
    var text = data.zephrikCall;
    if (typeof text !== 'string' || text.length > MAX_BYTES || text.charCodeAt(text.length - 1) !== 125) return;
    // Written last, the key and the document count over any the text itself names.
    send(text.slice(0, -1) + ',"key":"' + KEY + '","doc":"' + doc + '"}');
  }, true);
})();
