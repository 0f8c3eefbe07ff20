#pragma once
// The desktop web-view application shell: builder, running application and its handle.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/bridge.hpp"
#include "core/result.hpp"
#include "core/shell/backend.hpp"
#include "core/shell/shell_handle.hpp"

namespace zephrik::shell {

class App;
using SetupStep = std::function<Result<void>(App&)>;

// A window of the running application, found through a web view that it holds.
class Window {
 public:
  Window(Backend& backend, const bridge::Bridge& bridge, bridge::WebViewInfo found_through)
      : backend_(backend), bridge_(bridge), webview_(std::move(found_through)) {}
  bool is_page_window() const { return bridge_.is_page_window(webview_.window_label); }
  Result<void> set_title(std::string_view title) const { return backend_.set_window_title(webview_, title); }

 private:
  Backend& backend_;
  const bridge::Bridge& bridge_;
  bridge::WebViewInfo webview_;  // the web view it was found through
};

// The running application as the setup step sees it.
class App {
 public:
  App(Backend& backend, const bridge::Bridge& bridge, ShellHandle handle)
      : backend_(backend), bridge_(bridge), handle_(std::move(handle)) {}
  const ShellHandle& handle() const { return handle_; }
  // The window that holds the web view labelled `label`, if there is such a web view.
  std::optional<Window> webview_window(std::string_view label) const;

 private:
  Backend& backend_;
  const bridge::Bridge& bridge_;
  ShellHandle handle_;
};

class AppBuilder {
 public:
  AppBuilder() = default;
  AppBuilder& invoke_handler(bridge::CommandHandler handler);
  AppBuilder& setup(SetupStep step);
  // Events of this name keep only their newest delivery waiting for a web view that has not yet
  // taken the one before.
  AppBuilder& keep_latest_only(std::string name);

  // Builds the application on `backend` and runs its event loop. Returns an error when the
  // application cannot be built; once the loop runs it ends the process itself.
  Result<void> run(AppContext context, Backend& backend);

 private:
  bridge::CommandHandler handler_;
  SetupStep setup_;
  std::vector<std::string> latest_only_;
};

// The address of the embedded page file `path` under the shell's page origin.
std::string page_url(const access::PageOrigin& origin, std::string_view path);

}  // namespace zephrik::shell
