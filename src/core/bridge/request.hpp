#pragma once
// One command call from a page, as the program's handler and the built-in commands receive it,
// with the responder that answers it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/access/access_check.hpp"
#include "core/bridge/page_port.hpp"

namespace zephrik::bridge {

// Answers one call, exactly once, to the document that made it.
class Responder {
 public:
  Responder(PagePort* port, WebViewId webview, std::string document, std::uint64_t call_id)
      : port_(port), webview_(webview), document_(std::move(document)), call_id_(call_id) {}
  Responder(Responder&&) = default;
  Responder& operator=(Responder&&) = default;

  void resolve(const nlohmann::json& value);
  void resolve_json_text(std::string_view json_text);
  void reject(std::string_view text);
  bool answered() const { return answered_; }

 private:
  PagePort* port_;
  WebViewId webview_;
  std::string document_;
  std::uint64_t call_id_;
  bool answered_ = false;
};

// One command call as the program's handler and the command groups receive it.
struct BridgeRequest {
  std::string command;
  nlohmann::json args;
  WebViewInfo webview;
  std::string page_url;
  Responder responder;
  std::optional<std::vector<const access::CommandGrant*>> acl;
};

// The program's handler: true when it answered the call, false to decline.
using CommandHandler = std::function<bool(BridgeRequest&)>;

// The refusal of a command that nothing carries out: "Command {} not found".
std::string command_not_found(std::string_view command);

}  // namespace zephrik::bridge
