/*
 * Checks the event name, then hands the event to the sink; it fails when the handle holds no sink.
 */
#include "core/shell/shell_handle.hpp"

#include "core/bridge/event_name.hpp"

namespace zephrik::shell {

Result<void> ShellHandle::emit(std::string_view name, std::string payload_json) const {
  if (!bridge::is_valid_event_name(name)) return Error{std::string(bridge::k_event_name_rule)};
  if (!sink_) return Error{"the application is gone"};
  return sink_->post_event(std::string(name), std::move(payload_json));
}

}  // namespace zephrik::shell
