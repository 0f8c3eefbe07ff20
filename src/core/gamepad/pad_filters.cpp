/*
 * Stateless filters that PadTracker applies to each input it stores.
 */
#include "core/gamepad/pad_filters.hpp"

#include <algorithm>
#include <cmath>

namespace zephrik::gamepad {

Result<void> check_thresholds(AnalogThresholds t) {
  const auto in_range = [](float v) { return v >= 0.0f && v <= 1.0f; };
  // The negated form also fails a NaN threshold, since every comparison with NaN is false.
  if (!(t.press > t.release) || !in_range(t.press) || !in_range(t.release))
    return Error{"Either `pressed \xE2\x89\xA4 released` or one of values is outside [0.0, 1.0] range."};
  return {};
}

bool analog_pressed(bool was_pressed, float value, AnalogThresholds t) {
  // Hysteresis: with the defaults 0.75 and 0.65, a value of 0.7 keeps whatever state was held. A
  // pressed button releases only at 0.65 or less, and a released one presses at 0.75 or more.
  return was_pressed ? !(value <= t.release) : value >= t.press;
}

bool is_jitter(std::optional<float> held, float value) {
  // An exact 0 always passes, so a stick back at rest is never held at a small leftover value.
  // With nothing held yet, the first value is always kept.
  if (!held || value == 0.0f) return false;
  return std::fabs(value - *held) < k_jitter_threshold;
}

float dead_zone(PadAxis axis) {
  switch (axis) {
    case PadAxis::left_x:
    case PadAxis::left_y:
      return k_left_stick_dead_zone;
    case PadAxis::right_x:
    case PadAxis::right_y:
      return k_right_stick_dead_zone;
    case PadAxis::left_z:
    case PadAxis::right_z:
      break;
  }
  return k_analog_button_dead_zone;
}

float apply_dead_zone(float value, float zone) { return std::fabs(value) <= zone ? 0.0f : value; }

float span_value(float axis_value, AxisSpan span) {
  const float low = std::min(span.from, span.to);
  const float high = std::max(span.from, span.to);
  // A value outside the span, or an empty span, gives 0. For span {0, -1} and axis -0.5, the
  // result is (-0.5 - 0) / (-1 - 0) = 0.5.
  if (!(axis_value >= low && axis_value <= high) || span.from == span.to) return 0.0f;
  const float value = (axis_value - span.from) / (span.to - span.from);
  return value == 0.0f ? 0.0f : value;  // no -0.0 at rest
}

}  // namespace zephrik::gamepad
