#include <cstdio>
#include <cstdlib>
#include <optional>

#include "config/app_config.hpp"
#include "core/gamepad/polling_loop.hpp"
#include "core/fatal.hpp"
#include "lib/app_main.hpp"

namespace zephrik {

void run(const RunParts& parts) {
  shell::AppBuilder builder;
  builder.invoke_handler(handle_bridge_command);
  // A page held by a dialog gets the pads as they are now, not a replay of every state it missed.
  builder.latest_only_event(std::string(gamepad::k_pads_event));
  builder.setup([&parts](shell::App& app) { return setup_app(app, parts.gamepad_job, *parts.threads); });

  std::optional<AppContext> context;
  auto build = parts.build_context;
  auto job = [&context, build, table = embedded_asset_table()]() mutable { context.emplace(build(table)); };
  auto joined = parts.threads->run_and_join(k_context_thread_name, std::move(job), k_context_stack_size);
  if (!joined) fatal_error("unable to create thread with 8MiB stack: " + joined.error().text, "src/lib", 110);
  if (!*joined || !context) {
    std::fputs(k_context_failed_line, stderr);
    std::fflush(stderr);
    std::_Exit(k_fatal_exit_status);
  }

  auto backend = parts.make_backend();
  auto ran = builder.run(std::move(*context), *backend);
  if (!ran) fatal_error("error while running " + std::string(config::k_product_name) + ": " + ran.error().text,
                        "src/lib", 111);
}

void user_main(const RunParts& parts) {
  set_thread_report_name("main");
  try {
    run(parts);
  } catch (const FatalPanic&) {
    std::fflush(nullptr);
    std::_Exit(k_fatal_exit_status);
  }
}

}  // namespace zephrik
