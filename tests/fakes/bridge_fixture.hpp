#pragma once
// A bridge over the compiled-in context with the program's own command handler, a fake page port
// and three web views: "main" and "second" in the window "main", and "other" in a window of that label.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "config/app_config.hpp"
#include "core/bridge/bridge.hpp"
#include "core/shell/app.hpp"
#include "fakes/fake_page_port.hpp"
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

// The origin of a page at `url`: its scheme and host, as the document itself says them.
inline std::string origin_of(std::string_view url) {
  auto host = url.find("//");
  return std::string(url.substr(0, host == std::string_view::npos ? 0 : url.find('/', host + 2)));
}

// The first message of a new document, as the page's transport sends it.
inline std::string opened_text(std::string_view doc, std::string_view key = k_key,
                               std::string_view origin = origin_of(k_local)) {
  return nlohmann::json{{"opened", doc}, {"origin", origin}, {"key", key}}.dump();
}

// The settlement of one call, as the page would see it.
struct Answer {
  int settles = 0;  // how many times the call was settled
  bool ok = false;
  nlohmann::json value;
};

class BridgeRig {
 public:
  // Each web view shows the embedded page.
  explicit BridgeRig(bridge::CommandHandler handler = handle_bridge_command)
      : inner_(std::move(handler)),
        bridge_(shared_context(), counted(inner_), page_, std::string(k_key), bridge::DropLog([this] { return now_; }),
                [this](std::chrono::milliseconds delay, std::function<void()> job) {
                  posted_after_.emplace_back(delay, std::move(job));
                }) {
    for (auto [view, label, window] :
         {std::tuple{k_main_view, "main", "main"}, std::tuple{k_other_view, "other", "other"},
          std::tuple{k_second_view, "second", "main"}}) {
      bridge_.attach_webview({view, label, window});
      open_document(view);
    }
  }

  // Sends `cmd` from a document at page address `url` in `view` (the one it shows, unless that one
  // is at another address: then a document at `url` opens first), and reads back its settlement.
  Answer call(std::string_view cmd, const nlohmann::json& args = nlohmann::json::object(),
              std::string_view url = k_local, bridge::WebViewId view = k_main_view) {
    if (addresses_[view] != url) open_document(view, url);
    auto id = next_id_++;
    auto first = page_.calls.size();
    bridge_.on_message(view, url, invoke_text(cmd, args, id, k_key, documents_[view]));
    return answer_of(id, first);
  }

  // A new document of `origin` (by default that of `url`) opens in `view` at address `url`, as its
  // transport announces it; later calls come from it. Returns the document's id.
  std::string open_document(bridge::WebViewId view, std::string_view url = k_local,
                            std::optional<std::string_view> origin = std::nullopt) {
    auto doc = "doc-" + std::to_string(next_document_++);
    bridge_.on_message(view, url, opened_text(doc, k_key, origin ? std::string(*origin) : origin_of(url)));
    documents_[view] = doc;
    addresses_[view] = url;
    return doc;
  }

  // The time the bridge's drop lines go by moves on a second: each kind of drop may write again.
  void next_second() { now_ += std::chrono::seconds(1); }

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
  std::chrono::steady_clock::time_point now_{};
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> posted_after_;  // not run by themselves
  int handler_calls_ = 0;
  bridge::CommandHandler inner_;
  bridge::Bridge bridge_;
  std::uint64_t next_id_ = 1;
  std::map<bridge::WebViewId, std::string> documents_;  // the document each view shows
  std::map<bridge::WebViewId, std::string> addresses_;  // and its page address
  int next_document_ = 1;
};

class BridgeTest : public ::testing::Test, public BridgeRig {};

}  // namespace zephrik::testing
