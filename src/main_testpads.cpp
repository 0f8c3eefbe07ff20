// The test build of the program: the same program, plus SDL virtual pads that a test moves with
// commands on standard input, each answered with one line on standard output (the commands are
// in sdl/test_pad_driver.hpp). The commands are read on a "pad-commands" thread of their own and
// run on the "gamepads" thread after the loop's sleep, right before a pass drains SDL's events, so
// a change shows on the next pass.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "app_main.hpp"
#include "core/thread.hpp"
#include "sdl/gamepad_loop.hpp"
#include "sdl/test_pad_driver.hpp"

int main() {
  // Lives as long as the process: neither thread is ever joined.
  static auto* driver = new zephrik::sdl::TestPadDriver;
  return zephrik::app_main([](zephrik::shell::ShellHandle handle) {
    // Standard input is read with read(2), never through stdio, so that the reader waiting on an
    // open input does not hold the lock that the exit's flush of every stream waits for.
    auto reader = zephrik::system_threads().spawn_detached("pad-commands",
                                                           [] { driver->serve(STDIN_FILENO, std::cout); });
    if (!reader) std::fprintf(stderr, "the pad commands cannot be read: %s\n", reader.error().text.c_str());
    zephrik::sdl::gamepad_loop(std::move(handle), [] { driver->run_pending(); });
  });
}
