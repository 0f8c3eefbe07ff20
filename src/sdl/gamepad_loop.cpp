/*
 * Runs the core's gamepad polling loop over SDL on the calling thread, wired to real services:
 * emission through the shell handle, the steady clock, a sleep followed by an optional hook, and
 * standard error. Any exception ends the loop with a line on standard error instead of leaving the
 * thread.
 */
#include "sdl/gamepad_loop.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "sdl/sdl_gamepad_library.hpp"

namespace zephrik::sdl {
namespace {

void write_error(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

gamepad::LoopServices system_loop_services(const shell::ShellHandle& handle, std::function<void()> between_passes) {
  gamepad::LoopServices services;
  // The handle is captured by value, so the services do not depend on the caller's handle staying
  // alive.
  services.emit = [handle](std::string_view name, std::string payload) {
    return handle.emit(name, std::move(payload));
  };
  services.now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
  services.sleep = [between_passes = std::move(between_passes)](std::chrono::nanoseconds time) {
    std::this_thread::sleep_for(time);
    if (between_passes) between_passes();
  };
  services.write_error = write_error;
  return services;
}

// Without a hook, nothing runs after each sleep.
void gamepad_loop(shell::ShellHandle handle) { gamepad_loop(std::move(handle), {}); }

void gamepad_loop(shell::ShellHandle handle, const std::function<void()>& between_passes) {
  // The thread's edge: nothing may escape it, or the whole process would end.
  try {
    SdlGamepadLibrary library;
    gamepad::run_gamepad_loop(library, system_loop_services(handle, between_passes));
  } catch (const std::exception& e) {
    write_error(std::string("gamepads: the gamepad loop stopped: ") + e.what() + "\n");
  } catch (...) {
    write_error("gamepads: the gamepad loop stopped\n");
  }
}

}  // namespace zephrik::sdl
