// The page-to-shell transport, whatever web view carries it. It runs in a script world of its own:
// the page's scripts cannot reach the platform's channel, nor the invoke key. The shell's script
// in the page's world hands each message over with window.postMessage. This side takes only
// messages that the browser itself dispatched from this window, and of those only what the shell
// will read: a text that comes to at most the shell's size limit in UTF-8, once the key and the
// document's id are added, judged before anything is encoded past that limit, and no more than
// the document's budget of messages and bytes a second. It adds the key and the id and sends the
// message. Messages taken before the platform's channel is up wait in a queue.
//
// The script is a function of the platform's part, `connect(ready)`: that calls `ready(send)` once
// its channel is up, where `send(text)` posts one text to the shell.
(function (connect) {
  'use strict';
  // The run's key, and the shell's limit and protocol (core/bridge/message.hpp, filled in when the
  // script is built): the most it reads of a message, a document's id, and the parts written in
  // place of a call's closing brace, with the key and the id.
  var KEY = '@INVOKE_KEY@';
  var MAX_BYTES = @MAX_MESSAGE_BYTES@;
  var DOCUMENT_ID = /^[0-9a-f]{@DOCUMENT_ID_LENGTH@}$/;
  var CALL_KEY_PART = @CALL_KEY_PART@;
  var CALL_DOC_PART = @CALL_DOC_PART@;
  var CALL_END = @CALL_END@;
  var utf8Size = @UTF8_SIZE@;
  var queue = [];
  var post = null;  // the platform's send, once its channel is up
  var doc = null;  // the id the shell's page script opened this document with

  // The document's budget of messages and bytes a second (core/bridge/message.hpp, which says
  // why): a bucket of a second's worth that refills as time goes; what finds it empty is dropped.
  var MESSAGES_PER_SECOND = @TRANSPORT_MESSAGES_PER_SECOND@;
  var BYTES_PER_SECOND = @TRANSPORT_BYTES_PER_SECOND@;
  var budget = { messages: MESSAGES_PER_SECOND, bytes: BYTES_PER_SECOND, at: performance.now() };

  function admit(bytes) {
    var now = performance.now();
    var seconds = (now - budget.at) / 1000;
    budget.at = now;
    budget.messages = Math.min(MESSAGES_PER_SECOND, budget.messages + seconds * MESSAGES_PER_SECOND);
    budget.bytes = Math.min(BYTES_PER_SECOND, budget.bytes + seconds * BYTES_PER_SECOND);
    if (budget.messages < 1 || budget.bytes < bytes) return false;
    budget.messages -= 1;
    budget.bytes -= bytes;
    return true;
  }

  function send(text) {
    if (post) post(text);
    else queue.push(text);
  }

  connect(function ready(platformSend) {
    if (post) return;
    post = platformSend;
    var waiting = queue;
    queue = null;
    waiting.forEach(function (text) { post(text); });
  });

  // The first message is the shell's page script opening the document: it is posted while the
  // document is made, before any script of the page runs, so no page script can come first. The
  // opening says the document's own origin ("null" for the engine's error document), which the
  // shell reads to know whether the document is its page.
  window.addEventListener('message', function (e) {
    if (!e.isTrusted || e.source !== window) return;
    var data = e.data;
    if (data === null || typeof data !== 'object') return;
    if (doc === null) {
      if (typeof data.zephrikOpen !== 'string' || !DOCUMENT_ID.test(data.zephrikOpen)) return;
      doc = data.zephrikOpen;
      send('{"opened":"' + doc + '","origin":' + JSON.stringify(location.origin) + ',"key":"' + KEY + '"}');
      return;
    }
    var text = data.zephrikCall;
    if (typeof text !== 'string' || text.length > MAX_BYTES || text.charCodeAt(text.length - 1) !== 125) return;
    // Written last, the key and the document count over any the text itself names.
    var message = text.slice(0, -1) + CALL_KEY_PART + KEY + CALL_DOC_PART + doc + CALL_END;
    var bytes = utf8Size(message, MAX_BYTES);
    if (bytes <= MAX_BYTES && admit(bytes)) send(message);
  }, true);
})
