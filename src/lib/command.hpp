#pragma once
// The program's own bridge command.
#include "core/bridge/bridge.hpp"

namespace zephrik {

// Answers `app_version` with the version text; declines everything else.
bool handle_bridge_command(bridge::BridgeRequest& request);

}  // namespace zephrik
