// The process entry: the program with the SDL gamepad service on its "gamepads" thread.
#include "app_main.hpp"
#include "sdl/gamepad_loop.hpp"

int main() {
  return zephrik::app_main([](zephrik::shell::ShellHandle handle) { zephrik::sdl::gamepad_loop(std::move(handle)); });
}
