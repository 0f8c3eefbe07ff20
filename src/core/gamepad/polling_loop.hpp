#pragma once
// The rules of the "gamepads" thread: start the gamepad layer, then pass after pass drain its
// events, collect the pads and emit "pads" when the list changed or more than 100 ms passed
// since the last emission. A layer that cannot start is reported once, as a line on standard
// error and as "pads_error", and the loop returns.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/gamepad/gamepad_library.hpp"
#include "core/result.hpp"

namespace zephrik::gamepad {

inline constexpr std::chrono::nanoseconds k_pass_sleep{8'333'000};
inline constexpr std::chrono::nanoseconds k_resend_after{100'000'000};  // resend when strictly more has passed

inline constexpr std::string_view k_pads_event = "pads";
inline constexpr std::string_view k_pads_error_event = "pads_error";

// What the loop needs from the world; the real ones come from the thread that runs it.
struct LoopServices {
  std::function<Result<void>(std::string_view name, std::string payload_json)> emit;
  std::function<std::chrono::nanoseconds()> now;  // a monotonic clock
  std::function<void(std::chrono::nanoseconds)> sleep;
  std::function<void(std::string_view line)> write_error;  // standard error
};

// Returns only when the library cannot start; otherwise it polls for good.
void run_gamepad_loop(GamepadLibrary& library, const LoopServices& services);

}  // namespace zephrik::gamepad
