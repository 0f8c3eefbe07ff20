/*
 * Starts the gamepad job on a detached thread with its own cloned shell handle, then titles a page
 * window named "main"; only a failed thread start is returned as an error.
 */
#include "lib/setup.hpp"

#include "config/app_config.hpp"

namespace zephrik {

Result<void> setup_app(shell::App& app, const GamepadJob& job, ThreadFacility& threads) {
  shell::ShellHandle handle = app.handle().clone();
  auto started = threads.spawn_detached("gamepads", [job, handle = std::move(handle)]() mutable {
    if (job) job(std::move(handle));
  });
  if (!started) return started.error();

  auto window = app.webview_window("main");
  if (!window || !window->is_page_window()) return {};
  (void)window->set_title(config::k_product_name);  // a failed title change is ignored
  return {};
}

}  // namespace zephrik
