#pragma once
// The built-in commands this shell carries out: the event group and the app group's identity
// queries. Every other granted command is not found.
#include <string>
#include <string_view>

#include "core/bridge/event_hub.hpp"
#include "core/bridge/request.hpp"
#include "core/context/app_context.hpp"
#include "core/version.hpp"

namespace zephrik::bridge {

// The app group's query for the shell's own version, and the version it answers.
inline constexpr std::string_view k_toolkit_version_command = "toolkit_version";
inline constexpr std::string_view k_toolkit_version = k_project_version;

// What the built-in commands work on.
struct BuiltinScope {
  const AppContext& context;
  EventHub& events;
};

// Answers the built-in `command` of `group`, or refuses it with its handler's error or as not found.
void handle_builtin(BuiltinScope scope, const std::string& group, const std::string& command, BridgeRequest& req);

}  // namespace zephrik::bridge
