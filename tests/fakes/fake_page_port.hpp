#pragma once
// A page port that records every script the bridge runs, and reads each back as the call it makes
// into the page: settle(id, ok, value) or dispatch(event, handlers, payload).
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bridge/bridge.hpp"

namespace zephrik::testing {

struct PageCall {
  bridge::WebViewId webview = 0;
  std::string function;  // "settle", "dispatch"; "?" when the script is not such a call
  nlohmann::json args;   // the call's arguments, as a JSON array
  std::string document;  // the document the call is meant for: it does nothing in any other
};

class FakePagePort : public bridge::PagePort {
 public:
  // Every script is recorded; one for a web view in `gone` is not run, and says so.
  bool eval(bridge::WebViewId webview, std::string script) override {
    if (gone.contains(webview)) return false;
    calls.push_back(read_call(webview, script));
    scripts.push_back(std::move(script));
    return true;
  }

  // The script reads "window.__BRIDGE_INTERNALS__&&window.__BRIDGE_INTERNALS__.document===<doc>&&
  // window.__BRIDGE_INTERNALS__.<fn>(<json>,...);".
  static PageCall read_call(bridge::WebViewId webview, std::string_view script) {
    constexpr std::string_view object = "window.__BRIDGE_INTERNALS__.";
    constexpr std::string_view document = "window.__BRIDGE_INTERNALS__.document===";
    PageCall call{webview, "?", nullptr, {}};
    auto at = script.rfind(object);
    auto open = script.find('(', at);
    auto doc = script.find(document);
    if (at == std::string_view::npos || open == std::string_view::npos || doc == std::string_view::npos ||
        !script.ends_with(");"))
      return call;
    auto doc_end = script.find("&&", doc);
    auto doc_json = nlohmann::json::parse(script.substr(doc + document.size(), doc_end - doc - document.size()),
                                          nullptr, false);
    if (!doc_json.is_string()) return call;
    call.document = doc_json.get<std::string>();
    auto fn = script.substr(at + object.size(), open - at - object.size());
    auto args = script.substr(open + 1, script.size() - open - 3);
    auto parsed = nlohmann::json::parse("[" + std::string(args) + "]", nullptr, false);
    if (parsed.is_discarded()) return call;
    call.function = std::string(fn);
    call.args = std::move(parsed);
    return call;
  }

  // While `hold` is set the page takes no delivery that waits for being taken; `take` lets the
  // oldest untaken one be taken.
  bool eval_then(bridge::WebViewId webview, std::string script, std::function<void()> taken) override {
    if (!eval(webview, std::move(script))) return false;
    if (hold)
      untaken.push_back(std::move(taken));
    else
      taken();
    return true;
  }
  void take() {
    auto taken = std::move(untaken.front());
    untaken.erase(untaken.begin());
    taken();
  }

  void clear() {
    calls.clear();
    scripts.clear();
  }

  std::vector<PageCall> calls;
  std::vector<std::string> scripts;
  bool hold = false;
  std::set<bridge::WebViewId> gone;  // web views with no page to run a script in
  std::vector<std::function<void()>> untaken;
};

}  // namespace zephrik::testing
