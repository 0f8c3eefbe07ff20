#pragma once
// The messages that travel between the page's bridge script and the shell.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace zephrik::bridge {

// One page message as the page's transport hands it over, carrying the invoke key and the id of
// the document that sent it:
//   a command call:          {"cmd": text, "args": any, "id": unsigned integer, "key": text, "doc": text}
//   a document that opens:   {"opened": text, "key": text}, the first message of every new document.
struct InvokeMessage {
  std::string cmd;
  nlohmann::json args;  // an empty object when the page sent none
  std::string key;
  std::uint64_t id = 0;
  std::string doc;     // the sending document; empty when the message names none
  bool opens = false;  // the message opens document `doc` in its web view and calls nothing
};

// Parses a page message; anything that is not a well-formed call or opening is an error. A lone
// UTF-16 surrogate escape in a string, as a page's serialiser writes one, reads as U+FFFD. A name
// that occurs twice in the message counts with its last value: the transport adds the key and the
// document after whatever the page wrote.
Result<InvokeMessage> parse_invoke_message(std::string_view text);

// The JSON text with every "\\uXXXX" escape of a lone UTF-16 surrogate replaced by "\\ufffd".
std::string replace_lone_surrogates(std::string_view text);

// Compact JSON text of a value, with invalid UTF-8 replaced rather than thrown on.
std::string to_json_text(const nlohmann::json& value);

// The start of a script that calls `function` of the page's bridge internals, with the arguments
// and ");" to follow. It does nothing unless the page still shows `document`: an answer or an event
// meant for a document that has gone never reaches the one that replaced it.
std::string page_call(std::string_view document, std::string_view function);

// The script that settles call `id` of `document`: resolved with `json_text`, or rejected with it.
std::string settle_script(std::string_view document, std::uint64_t id, bool ok, std::string_view json_text);

// The largest page message the shell reads. The page's own calls are a few hundred bytes and the
// payloads it emits are small, so 1 MiB leaves them thousands of times the room they need, while a
// larger message is refused by its length alone, before any of it is parsed: a page cannot hold
// the main thread (and the calls queued behind its message) with megabytes of JSON.
inline constexpr std::size_t k_max_message_bytes = 1u << 20;
// The deepest nesting of arrays and objects a message may hold: answers and event payloads are
// written back out recursively.
inline constexpr std::size_t k_max_message_depth = 128;

}  // namespace zephrik::bridge
