/*
 * Answers the bridge's app_version request with config::k_version and returns false for any other
 * command.
 */
#include "lib/command.hpp"

#include "config/app_config.hpp"

namespace zephrik {

bool handle_bridge_command(bridge::BridgeRequest& request) {
  if (request.command != "app_version") return false;
  request.responder.resolve(std::string(config::k_version));
  return true;
}

}  // namespace zephrik
