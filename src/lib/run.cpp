#include "lib/run.hpp"

#include <optional>

#include "core/fatal.hpp"
#include "core/gamepad/polling_loop.hpp"
#include "lib/command.hpp"

namespace zephrik {

void run(const RunParts& parts) {
  shell::AppBuilder builder;
  builder.invoke_handler(handle_bridge_command);
  // A page held by a dialog gets the pads as they are now, not a replay of every state it missed.
  builder.keep_latest_only(std::string(gamepad::k_pads_event));
  builder.setup([&parts](shell::App& app) { return setup_app(app, parts.gamepad_job, *parts.threads); });

  std::optional<AppContext> context;
  auto build = parts.build_context;
  auto job = [&context, build, table = embedded_asset_table()]() mutable { context.emplace(build(table)); };
  auto joined = parts.threads->run_and_join(k_context_thread_name, std::move(job), k_context_stack_size);
  if (!joined) fatal_error("unable to create thread with 8MiB stack: " + joined.error().text, k_context_place);
  if (!*joined || !context) fatal_exit(k_context_failed_line);

  auto backend = parts.make_backend();
  const std::string product_name = context->package.name;
  auto ran = builder.run(std::move(*context), *backend);
  if (!ran) fatal_error(run_failure(product_name, ran.error().text), k_run_place);
}

void user_main(const RunParts& parts) {
  set_thread_report_name("main");
  try {
    run(parts);
  } catch (const FatalPanic&) {
    fatal_exit({});  // the report is out already
  }
}

}  // namespace zephrik
