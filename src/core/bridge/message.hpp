#pragma once
// The messages that travel between the page's bridge script and the shell.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace zephrik::bridge {

// One command call from a page: {"cmd": text, "args": any, "key": text, "id": unsigned integer}.
struct InvokeMessage {
  std::string cmd;
  nlohmann::json args;  // an empty object when the page sent none
  std::string key;
  std::uint64_t id = 0;
};

// Parses a page message; anything that is not a well-formed call is an error. A lone UTF-16
// surrogate escape in a string, as a page's serialiser writes one, reads as U+FFFD.
Result<InvokeMessage> parse_invoke_message(std::string_view text);

// The JSON text with every "\\uXXXX" escape of a lone UTF-16 surrogate replaced by "\\ufffd".
std::string replace_lone_surrogates(std::string_view text);

// Compact JSON text of a value, with invalid UTF-8 replaced rather than thrown on.
std::string to_json_text(const nlohmann::json& value);

// The script that settles call `id` in the page: resolved with `json_text`, or rejected with it.
std::string settle_script(std::uint64_t id, bool ok, std::string_view json_text);

// The largest page message the shell reads. The page's own calls are a few hundred bytes and the
// payloads it emits are small, so 1 MiB leaves them thousands of times the room they need, while a
// larger message is refused by its length alone, before any of it is parsed: a page cannot hold
// the main thread (and the calls queued behind its message) with megabytes of JSON.
inline constexpr std::size_t k_max_message_bytes = 1u << 20;
// The deepest nesting of arrays and objects a message may hold: answers and event payloads are
// written back out recursively.
inline constexpr std::size_t k_max_message_depth = 128;

}  // namespace zephrik::bridge
