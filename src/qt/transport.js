// The transport's Qt part, the hook that the core's transport is applied to: once Qt's
// qwebchannel.js and this world's web channel transport are there, it makes the channel and hands
// the core a function that posts one text to the shell's object.
(function (ready) {
  'use strict';
  function connect() {
    if (!(window.qt && window.qt.webChannelTransport && window.QWebChannel)) return false;
    new window.QWebChannel(window.qt.webChannelTransport, function (channel) {
      var target = channel.objects.zephrik_bridge;
      ready(function (text) { target.post(text); });
    });
    return true;
  }

  if (!connect()) {
    var timer = setInterval(function () {
      if (connect()) clearInterval(timer);
    }, 1);
  }
})
