#pragma once
// UTF-8 decoding shared by the parts that read outside text one character at a time.
#include <cstddef>
#include <string_view>

namespace zephrik {

// Decodes one UTF-8 character at `pos` and advances `pos`; false on a malformed sequence
// (overlong forms, surrogates, values past U+10FFFF, a cut-off sequence), leaving `pos` as it was.
bool next_utf8(std::string_view text, std::size_t& pos, char32_t& out);

}  // namespace zephrik
