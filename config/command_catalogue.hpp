#pragma once
// The shell's built-in command groups as data, and the permission sets granted to the window
// "main". The permissions, sets and grants are derived from these lists.
#include <span>
#include <string_view>

#include "core/access/manifest_table.hpp"
#include "core/bridge/builtin_commands.hpp"

namespace zephrik::config {

using bridge::k_toolkit_version_command;

// The nine groups in manifest-key order: all commands ascending, default commands in stored order.
std::span<const access::CommandGroupData> command_groups();

// The groups whose default sets the "core" default set names, in its stored order.
std::span<const std::string_view> core_default_groups();

// The permission sets granted to the window "main": the "core" default set, and the event and
// window default sets once more.
std::span<const std::string_view> main_window_permissions();

inline constexpr std::string_view k_main_window_pattern = "main";

}  // namespace zephrik::config
