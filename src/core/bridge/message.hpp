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

// Parses a page message; anything that is not a well-formed call is an error.
Result<InvokeMessage> parse_invoke_message(std::string_view text);

// Compact JSON text of a value, with invalid UTF-8 replaced rather than thrown on.
std::string to_json_text(const nlohmann::json& value);

// The script that settles call `id` in the page: resolved with `json_text`, or rejected with it.
std::string settle_script(std::uint64_t id, bool ok, std::string_view json_text);

inline constexpr std::size_t k_max_message_bytes = 16u << 20;
inline constexpr std::size_t k_max_message_depth = 128;

}  // namespace zephrik::bridge
