// The size of a text in UTF-8, as the shell reads it (a lone surrogate as the three bytes of
// U+FFFD), or Infinity when that is more than `limit` bytes: nothing past the limit is encoded.
(function () {
  var encoder = new TextEncoder();
  var scratch = new Uint8Array(3 << 14);
  var wide = null;
  return function (text, limit) {
    if (text.length > limit) return Infinity;
    var into = text.length * 3 <= scratch.length ? scratch : (wide = wide || new Uint8Array(limit));
    var done = encoder.encodeInto(text, into);
    return done.read === text.length && done.written <= limit ? done.written : Infinity;
  };
})()
