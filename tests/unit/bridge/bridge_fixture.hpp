#pragma once
// A bridge over the compiled-in context with the program's own command handler, a fake page port
// and three web views: "main" and "second" in the window "main", and "other" in a window of that label.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "core/bridge/bridge.hpp"
#include "core/shell/app.hpp"
#include "fake_page_port.hpp"
#include "lib/command.hpp"

namespace zephrik::testing {

inline constexpr std::string_view k_key = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view k_local = "zephrik://zephrik.localhost/index.html";
inline constexpr std::string_view k_remote = "http://127.0.0.1:8000/";
inline constexpr bridge::WebViewId k_main_view = 1;
inline constexpr bridge::WebViewId k_other_view = 2;
inline constexpr bridge::WebViewId k_second_view = 3;

inline const AppContext& shared_context() {
  static const AppContext c = build_app_context(embedded_asset_table());
  return c;
}

// A call as the page's transport hands it over, from document `doc` (none named when empty).
inline std::string invoke_text(std::string_view cmd, const nlohmann::json& args, std::uint64_t id,
                               std::string_view key = k_key, std::string_view doc = {}) {
  auto text = nlohmann::json{{"cmd", cmd}, {"args", args}, {"key", key}, {"id", id}};
  if (!doc.empty()) text["doc"] = doc;
  return text.dump();
}

// The first message of a new document, as the page's transport sends it.
inline std::string opened_text(std::string_view doc, std::string_view key = k_key) {
  return nlohmann::json{{"opened", doc}, {"key", key}}.dump();
}

// The settlement of one call, as the page would see it.
struct Answer {
  int settles = 0;  // how many times the call was settled
  bool ok = false;
  nlohmann::json value;
};

class BridgeRig {
 public:
  explicit BridgeRig(bridge::CommandHandler handler = handle_bridge_command)
      : inner_(std::move(handler)),
        bridge_(shared_context(), counted(inner_), page_, std::string(k_key)) {
    bridge_.attach_webview({k_main_view, "main", "main"});
    bridge_.attach_webview({k_other_view, "other", "other"});
    bridge_.attach_webview({k_second_view, "second", "main"});
  }

  // Sends `cmd` from the document `view` shows, at page address `url`, and reads back its settlement.
  Answer call(std::string_view cmd, const nlohmann::json& args = nlohmann::json::object(),
              std::string_view url = k_local, bridge::WebViewId view = k_main_view) {
    auto id = next_id_++;
    auto first = page_.calls.size();
    bridge_.on_message(view, url, invoke_text(cmd, args, id, k_key, documents_[view]));
    return answer_of(id, first);
  }

  // A new document opens in `view`, as its transport announces it; later calls come from it.
  // Returns the document's id.
  std::string open_document(bridge::WebViewId view) {
    auto doc = "doc-" + std::to_string(next_document_++);
    bridge_.on_message(view, k_local, opened_text(doc));
    documents_[view] = doc;
    return doc;
  }

  // The settlement of call `id` among the page calls from index `first` on.
  Answer answer_of(std::uint64_t id, std::size_t first = 0) const {
    Answer a;
    for (std::size_t i = first; i < page_.calls.size(); ++i) {
      const auto& c = page_.calls[i];
      if (c.function != "settle" || c.args.size() != 3 || c.args[0] != id) continue;
      ++a.settles;
      a.ok = c.args[1].get<bool>();
      a.value = c.args[2];
    }
    return a;
  }

  // The handler as the bridge gets it: counted, or none at all when there is none.
  bridge::CommandHandler counted(const bridge::CommandHandler& inner) {
    if (!inner) return {};
    return [this, &inner](bridge::BridgeRequest& r) {
      ++handler_calls_;
      return inner(r);
    };
  }

  FakePagePort page_;
  int handler_calls_ = 0;
  bridge::CommandHandler inner_;
  bridge::Bridge bridge_;
  std::uint64_t next_id_ = 1;
  std::map<bridge::WebViewId, std::string> documents_;  // the document each view shows; none named at first
  int next_document_ = 1;
};

class BridgeTest : public ::testing::Test, public BridgeRig {};

}  // namespace zephrik::testing
