#include "core/shell/page_scripts.hpp"

#include "core/bridge/message.hpp"
#include "core/context/embedded.hpp"
#include "core/shell/placeholders.hpp"

namespace zephrik::shell {

std::string_view init_script() { return embedded::shell_init_script(); }

Result<std::string> fill_invoke_key(std::string_view script, std::string_view invoke_key) {
  // Written into a string literal of the script: only the hex digits that the bridge draws.
  if (invoke_key.size() != bridge::k_invoke_key_length ||
      invoke_key.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return Error{"the invoke key is not " + std::to_string(bridge::k_invoke_key_length) + " hex digits"};
  const Fill fills[] = {{"INVOKE_KEY", std::string(invoke_key)}};
  return fill_placeholders("the transport script", script, fills);
}

Result<std::string> transport_script(std::string_view invoke_key) {
  return fill_invoke_key(embedded::transport_script(), invoke_key);
}

}  // namespace zephrik::shell
