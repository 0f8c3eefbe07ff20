// The main thread's cost of many subscriptions: 100,000 listens, one emission to all of them, then
// 100,000 unlistens, each sent as the page sends it and answered through a page port that drops
// the scripts.
#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "core/bridge/bridge.hpp"
#include "core/shell/app.hpp"
#include "lib/command.hpp"

namespace {

using namespace zephrik;
using Clock = std::chrono::steady_clock;

struct NullPort final : bridge::PagePort {
  bool eval(bridge::WebViewId, std::string script) override {
    bytes += script.size();
    return true;
  }
  std::size_t bytes = 0;
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace

int main() {
  constexpr std::uint64_t n = 100000;
  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string url = "zephrik://zephrik.localhost/index.html";
  auto context = build_app_context(embedded_asset_table());
  NullPort port;
  bridge::Bridge bridge(context, handle_bridge_command, port, key);
  bridge.attach_webview({1, "main", "main"});
  auto send = [&](const char* cmd, nlohmann::json args, std::uint64_t id) {
    bridge.on_message(1, url, nlohmann::json{{"cmd", cmd}, {"args", std::move(args)}, {"key", key}, {"id", id}}.dump());
  };

  auto t0 = Clock::now();
  for (std::uint64_t i = 1; i <= n; ++i)
    send("plugin:event|listen", {{"event", "pads"}, {"target", {{"kind", "Any"}}}, {"handler", i}}, i);
  double listen_s = seconds_since(t0);
  t0 = Clock::now();
  bridge.events().deliver("pads", "[]");
  double emit_s = seconds_since(t0);
  // the event numbers are 1 to n, in the order of the listens
  t0 = Clock::now();
  for (std::uint64_t i = 1; i <= n; ++i) send("plugin:event|unlisten", {{"event", "pads"}, {"eventId", i}}, n + i);
  double unlisten_s = seconds_since(t0);
  std::printf("%llu listens %.3f s, one emission to all %.3f s, %llu unlistens %.3f s (%zu listeners left)\n",
              static_cast<unsigned long long>(n), listen_s, emit_s, static_cast<unsigned long long>(n), unlisten_s,
              bridge.events().listener_count("pads"));
}
