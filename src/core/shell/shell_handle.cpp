#include "core/shell/shell_handle.hpp"

namespace zephrik::shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<void> ShellHandle::emit(std::string_view name, std::string payload_json) const {
  if (!is_valid_event_name(name))
    return Error{"Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."};
  if (!sink_) return Error{"the application is gone"};
  return sink_->post_event(std::string(name), std::move(payload_json));
}

}  // namespace zephrik::shell
