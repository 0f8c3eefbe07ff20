/*
 * Settles a page call by running a settle script for its document and call id; resolve encodes the
 * value, and reject sends its text as a JSON string.
 */
#include "core/bridge/request.hpp"

#include "core/bridge/message.hpp"

namespace zephrik::bridge {

void Responder::resolve(const nlohmann::json& value) { resolve_json_text(to_json_text(value)); }

void Responder::resolve_json_text(std::string_view json_text) {
  // Marked before eval, so a failed eval still counts.
  if (answered_ || !port_) return;
  answered_ = true;
  port_->eval(webview_, settle_script(document_, call_id_, true, json_text));
}

void Responder::reject(std::string_view text) {
  if (answered_ || !port_) return;
  answered_ = true;
  port_->eval(webview_, settle_script(document_, call_id_, false, to_json_text(nlohmann::json(std::string(text)))));
}

std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace zephrik::bridge
