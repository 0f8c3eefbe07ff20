#pragma once
// What the shell needs from its platform backend: the event loop, windows with web views,
// scripts into pages, and posting work onto the main thread. Only transport lives there.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/bridge/bridge.hpp"
#include "core/context/app_context.hpp"
#include "core/result.hpp"

namespace zephrik::shell {

// The shell's side, called by the backend on the main thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // The event loop is ready: the shell creates its windows and runs the setup step.
  virtual void on_ready() = 0;
  virtual bridge::Bridge& bridge() = 0;
  // A page request for the embedded files; nothing when no file answers.
  virtual std::optional<ServedAsset> serve(std::string_view path) = 0;
};

class Backend : public bridge::PagePort {
 public:
  // Builds the platform application (may fail, for example without a display).
  virtual Result<void> build(const AppContext& context, BackendHost& host) = 0;
  // Runs the event loop until the application ends; returns its exit status.
  virtual int exec() = 0;
  // Asks the event loop to end with `status` once the current event has been handled.
  virtual void quit(int status) = 0;
  // Posts `job` to the main thread; callable from any thread; fails once the loop is gone.
  virtual Result<void> post(std::function<void()> job) = 0;
  // Runs `job` on the main thread once `delay` has passed (main thread only). A job still waiting
  // when the loop ends is not run.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> job) = 0;
  // Creates a window with its web view showing the definition's page.
  virtual Result<void> create_window(const WindowDefinition& def, const std::optional<Image>& icon) = 0;
  // Titles the window that holds `view`. The shell's bridge keeps the registry of web views; the
  // backend only maps a web view's id to its platform objects.
  virtual Result<void> set_window_title(const bridge::WebViewInfo& view, std::string_view title) = 0;
  // Writes the final state (profiles, storage) before the process ends.
  virtual void shutdown() = 0;
  // A debug-level log record of the shell (off unless the platform's logging turns it on).
  virtual void debug_log(const std::string& text) { (void)text; }
};

}  // namespace zephrik::shell
