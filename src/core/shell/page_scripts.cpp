#include "core/shell/page_scripts.hpp"

#include <utility>

#include "core/bridge/message.hpp"
#include "core/context/embedded.hpp"

namespace zephrik::shell {

std::string fill_script(std::string_view source, std::string_view invoke_key) {
  std::string script(source);
  // The page refuses a call that the shell would drop, by the shell's own limits, and the
  // transport drops what would be too much before it crosses.
  const std::pair<std::string_view, std::string> values[] = {
      {"__INVOKE_KEY__", std::string(invoke_key)},
      {"__MAX_MESSAGE_BYTES__", std::to_string(bridge::k_max_message_bytes)},
      {"__MAX_CALL_BYTES__", std::to_string(bridge::k_max_call_bytes)},
      {"__MAX_MESSAGE_DEPTH__", std::to_string(bridge::k_max_message_depth)},
      {"__TRANSPORT_MESSAGES_PER_SECOND__", std::to_string(bridge::k_transport_messages_per_second)},
      {"__TRANSPORT_BYTES_PER_SECOND__", std::to_string(bridge::k_transport_bytes_per_second)},
      {"__PAGE_CALLS_PER_SECOND__", std::to_string(bridge::k_page_calls_per_second)},
      {"__PAGE_CALL_BYTES_PER_SECOND__", std::to_string(bridge::k_page_call_bytes_per_second)},
      {"__UTF8_SIZE__", std::string(embedded::utf8_size_script())},
  };
  for (const auto& [placeholder, value] : values) {
    for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at + value.size()))
      script.replace(at, placeholder.size(), value);
  }
  return script;
}

std::string init_script() { return fill_script(embedded::shell_init_script(), {}); }

std::string transport_script(std::string_view invoke_key) {
  return fill_script(embedded::transport_script(), invoke_key);
}

}  // namespace zephrik::shell
