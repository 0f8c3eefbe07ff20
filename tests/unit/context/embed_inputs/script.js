// A script longer than one SHA-256 block, for the hash source of an embedded text.
window.answer = 42;
