#pragma once
// The body of the "gamepads" thread: the polling loop over SDL's game controllers, emitting
// through the application handle. Every SDL call of the program happens on this thread.
#include <functional>

#include "core/gamepad/polling_loop.hpp"
#include "core/shell/shell_handle.hpp"

namespace zephrik::sdl {

// Returns only when SDL cannot start (after reporting it); otherwise it polls for good.
void gamepad_loop(shell::ShellHandle handle);

// The same loop; `between_passes` runs on this thread after every pass's sleep, right before the
// next pass drains SDL's events (the test build moves its virtual pads there, so a change made
// during the sleep is read by the next pass, as a real pad's would be).
void gamepad_loop(shell::ShellHandle handle, const std::function<void()>& between_passes);

// The loop's services on this machine: emission through `handle`, the steady clock, a real
// sleep (followed by `between_passes`, when given) and standard error.
gamepad::LoopServices system_loop_services(const shell::ShellHandle& handle, std::function<void()> between_passes);

}  // namespace zephrik::sdl
