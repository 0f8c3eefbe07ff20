// The process entry: the program with the SDL gamepad service on its "gamepads" thread.
#include "lib/app_main.hpp"

int main() {
  return zephrik::app_main([](zephrik::shell::ShellHandle) {});
}
