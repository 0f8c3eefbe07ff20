// The test build of the program: the same program, plus SDL virtual pads that a test moves with
// commands on standard input, each answered with one line on standard output (the commands are
// in sdl/test_pad_driver.hpp). The commands run on the "gamepads" thread after the loop's sleep,
// right before a pass drains SDL's events, so a change shows on the next pass.
#include <iostream>
#include <thread>

#include "lib/app_main.hpp"
#include "sdl/gamepad_loop.hpp"
#include "sdl/test_pad_driver.hpp"

int main() {
  // Lives as long as the process: the "gamepads" thread is never joined.
  static auto* driver = new zephrik::sdl::TestPadDriver;
  return zephrik::app_main([](zephrik::shell::ShellHandle handle) {
    std::thread([] { driver->serve(std::cin, std::cout); }).detach();
    zephrik::sdl::gamepad_loop(std::move(handle), [] { driver->run_pending(); });
  });
}
