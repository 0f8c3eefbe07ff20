/*
 * Gives user_main the Qt backend maker and the gamepad job, then returns 0.
 */
#include "app_main.hpp"
#include "lib/run.hpp"
#include "qt/qt_backend.hpp"

namespace zephrik {

int app_main(GamepadJob job) {
  RunParts parts;
  parts.make_backend = qt::make_backend;
  parts.gamepad_job = std::move(job);
  user_main(parts);
  return 0;
}

}  // namespace zephrik
