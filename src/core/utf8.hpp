#pragma once
// UTF-8 decoding shared by the parts that read outside text one character at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace zephrik {

// One character read at a position, or a malformed sequence (overlong forms, surrogates, values
// past U+10FFFF, a cut-off sequence). For a malformed one, `length` is that of its longest start
// that could begin a well-formed character, at least 1: a reader that replaces bad input skips
// that much as one U+FFFD.
struct Utf8Step {
  bool ok = false;
  char32_t value = 0;
  std::size_t length = 1;
};

// Reads the character at `pos`, which lies inside `text`.
Utf8Step decode_utf8(std::string_view text, std::size_t pos);

// Decodes one UTF-8 character at `pos` and advances `pos`; false on a malformed sequence or at
// the end, leaving `pos` as it was.
bool next_utf8(std::string_view text, std::size_t& pos, char32_t& out);

// U+FFFD, the character that stands for input that is not UTF-8.
inline constexpr std::string_view k_utf8_replacement = "\xEF\xBF\xBD";

// Appends the character at `pos` (which lies inside `text`) to `out` and moves `pos` past it. A
// malformed sequence is written as one U+FFFD for each maximal ill-formed subsequence: a cut-off
// sequence is one character, while a byte that can start no sequence is one on its own.
void append_utf8_or_replacement(std::string_view text, std::size_t& pos, std::string& out);

}  // namespace zephrik
