/*
 * Runs the gamepad layer until the process ends. If start fails, the loop reports the failure and
 * returns. Otherwise each pass drains every event, collects and sorts the pads, emits the list
 * when it changed or k_resend_after has passed, and then sleeps k_pass_sleep.
 */
#include "core/gamepad/polling_loop.hpp"

#include "core/gamepad/pad_json.hpp"
#include "core/gamepad/pad_reading.hpp"

namespace zephrik::gamepad {
namespace {

void report_start_failure(const GamepadLibrary& library, const Error& error, const LoopServices& services) {
  // The failure goes both to standard error and to the page as a pads-error event, whose payload
  // is the library's text as a JSON string.
  std::string line(library.name());
  line += " init failed: ";
  line += error.text;
  line += '\n';
  services.write_error(line);

  std::string payload;
  write_json_string(error.text, payload);
  (void)services.emit(k_pads_error_event, std::move(payload));  // a lost event is not retried
}

}  // namespace

void run_gamepad_loop(GamepadLibrary& library, const LoopServices& services) {
  if (auto started = library.start(); !started) {
    report_start_failure(library, started.error(), services);
    return;
  }

  PadList last_emitted;
  auto last_emission = services.now();
  for (;;) {
    // The body is empty because draining through next_event is itself what updates the state.
    while (library.next_event()) {
    }
    PadList pads = collect_pads(library.state());
    sort_pads_by_id(pads);

    // last_emitted starts empty, so an empty pad list at start is not emitted until k_resend_after
    // has passed.
    if (pads != last_emitted || services.now() - last_emission > k_resend_after) {
      (void)services.emit(k_pads_event, write_pad_list(pads));  // a failed emission still counts
      last_emitted = std::move(pads);
      // The time is read after the emission, so the resend interval counts from after each emit.
      last_emission = services.now();
    }
    services.sleep(k_pass_sleep);
  }
}

}  // namespace zephrik::gamepad
