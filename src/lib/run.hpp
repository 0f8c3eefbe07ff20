#pragma once
// Start-up: the run step, which builds the context and runs the shell over it.
#include <cstddef>
#include <functional>
#include <memory>

#include "config/app_config.hpp"
#include "core/context/app_context.hpp"
#include "core/shell/backend.hpp"
#include "core/thread.hpp"
#include "lib/setup.hpp"

namespace zephrik {

// What the run step is made of. app_main supplies the Qt backend and the gamepad job; the threads
// and the context builder default to the program's own. Tests swap in failing parts.
struct RunParts {
  std::function<std::unique_ptr<shell::Backend>()> make_backend;
  GamepadJob gamepad_job;
  ThreadFacility* threads = &system_threads();
  std::function<AppContext(AssetTable)> build_context = build_app_context;
};

inline constexpr std::size_t k_context_stack_size = 8u * 1024u * 1024u;  // 8 MiB, not 8,000,000
inline constexpr const char* k_context_thread_name = "app-context";
inline constexpr const char* k_context_failed_line =
    "ZEPHRIK Driver Station: the generated application context failed during its creation\n";

// Builds the context on its own thread, then hands it to the shell and runs the application.
void run(const RunParts& parts);

// The process entry's call: runs the application; every start-up failure ends with status 101.
void user_main(const RunParts& parts);

}  // namespace zephrik
