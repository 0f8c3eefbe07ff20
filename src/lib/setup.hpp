#pragma once
// The setup step: what runs once the shell has its windows, before the event loop starts.
#include <functional>

#include "core/result.hpp"
#include "core/shell/app.hpp"
#include "core/thread.hpp"

namespace zephrik {

// The body of the "gamepads" thread.
using GamepadJob = std::function<void(shell::ShellHandle)>;

// Starts the "gamepads" thread with a clone of the handle, then titles the window "main".
Result<void> setup_app(shell::App& app, const GamepadJob& job, ThreadFacility& threads);

}  // namespace zephrik
