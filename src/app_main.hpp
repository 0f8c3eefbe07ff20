#pragma once
// The program: the run step over the Qt shell.
#include "lib/setup.hpp"

namespace zephrik {

// The program: the Qt shell with `job` on the "gamepads" thread. Returns the process status.
int app_main(GamepadJob job);

}  // namespace zephrik
