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
//   a document that opens:   {"opened": text, "origin": text, "key": text}, and nothing else: the
//                            transport's first message in every new document, with the origin the
//                            document itself has ("null" for an opaque one).
// The transport writes "key" and "doc" after every call's own text, so a call always names its
// document and is never read as an opening, whatever else its text holds.
struct InvokeMessage {
  std::string cmd;
  nlohmann::json args;  // an empty object when the page sent none
  std::string key;
  std::uint64_t id = 0;
  std::string doc;     // the sending document; empty when the message names none
  bool opens = false;  // the message opens document `doc` in its web view and calls nothing
  std::string origin;  // of an opening: the document's own origin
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

// The invoke key and a document's id: 128 random bits each, in hex.
inline constexpr std::size_t k_invoke_key_length = 32;
inline constexpr std::size_t k_document_id_length = 32;
static_assert(k_document_id_length % 2 == 0, "a document's id is whole bytes in hex");
// What the transport writes in place of a call's closing brace: the key and the document's id,
// each after its part, then the end: ,"key":"…","doc":"…"}
inline constexpr std::string_view k_call_key_part = R"(,"key":")";
inline constexpr std::string_view k_call_doc_part = R"(","doc":")";
inline constexpr std::string_view k_call_end = R"("})";
// What that adds to a call's text: the parts, the key and the id, less the brace they replace.
inline constexpr std::size_t k_transport_call_bytes = k_call_key_part.size() + k_invoke_key_length +
                                                      k_call_doc_part.size() + k_document_id_length +
                                                      k_call_end.size() - 1;
// The largest call text a page's bridge script may hand over: with the transport's part it comes
// to the shell's limit, in UTF-8, exactly.
inline constexpr std::size_t k_max_call_bytes = k_max_message_bytes - k_transport_call_bytes;

// What crosses from one document to the shell, at most, in a second. Each message costs the
// shell's main thread 10 to 20 µs whatever it says, and a message near the size limit some
// milliseconds, while the page's own use is a handful of calls at load and one an event
// subscription: so the transport takes from each document at most 2,000 messages and 4 MiB a
// second (an idle document may spend a whole second's worth at once) and drops the rest in its own
// world, before they cross. A flood then costs the shell a few percent of its main thread, and
// the window, its painting and "pads" go on.
inline constexpr std::size_t k_transport_messages_per_second = 2000;
inline constexpr std::size_t k_transport_bytes_per_second = std::size_t{4} << 20;
// The page's bridge script refuses a call past half that, at once and with a text that says so,
// so that its own calls are never among those the transport drops unanswered: it counts in whole
// seconds that begin with a call and end in a task of their own, after every message of the second
// has reached the transport, so two of its seconds never come to more than the transport takes.
inline constexpr std::size_t k_page_calls_per_second = k_transport_messages_per_second / 2;
inline constexpr std::size_t k_page_call_bytes_per_second = k_transport_bytes_per_second / 2;

}  // namespace zephrik::bridge
