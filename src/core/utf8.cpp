/*
 * Decodes UTF-8 strictly, one character at a time: decode_utf8 narrows the allowed range of the
 * second byte from the lead byte, then reads continuation bytes; next_utf8 stops at a malformed
 * step, while append_utf8_or_replacement copies a good character or writes one U+FFFD, both
 * advancing by the step's length.
 */
#include "core/utf8.hpp"

namespace zephrik {

Utf8Step decode_utf8(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {true, lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    // Returns the default step {false, 0, 1}, so the single byte is skipped on its own.
    return {};  // a continuation byte, or a lead that only overlong or too large values have
  }
  std::size_t seen = 1;
  // Running out of text counts like a bad byte: seen stays below length.
  for (; seen < length && pos + seen < text.size(); ++seen) {
    const unsigned char b = byte(pos + seen);
    if (seen == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) break;
    // For C3 A9, value starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (b & 0x3F);
  }
  // seen counts the bytes of the valid prefix: for E2 82 followed by 'A', seen is 2, so both bytes
  // become one U+FFFD and 'A' is read next.
  if (seen < length) return {false, 0, seen};
  return {true, value, length};
}

bool next_utf8(std::string_view text, std::size_t& pos, char32_t& out) {
  if (pos >= text.size()) return false;
  const Utf8Step step = decode_utf8(text, pos);
  if (!step.ok) return false;
  out = step.value;
  pos += step.length;
  return true;
}

void append_utf8_or_replacement(std::string_view text, std::size_t& pos, std::string& out) {
  const Utf8Step step = decode_utf8(text, pos);
  if (step.ok) {
    out.append(text.substr(pos, step.length));
  } else {
    out += k_utf8_replacement;
  }
  pos += step.length;
}

}  // namespace zephrik
