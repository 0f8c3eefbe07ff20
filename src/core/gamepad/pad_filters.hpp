#pragma once
// The gamepad layer's fixed settings and the filters it runs on every drained input: dead
// zones, the jitter filter on axes, and the press/release thresholds of analog buttons (which
// also turn d-pad axes into d-pad buttons).
#include <optional>

#include "core/gamepad/pad_controls.hpp"
#include "core/result.hpp"

namespace zephrik::gamepad {

struct AnalogThresholds {
  float press = 0.75f;    // a released analog button becomes pressed at this value or more
  float release = 0.65f;  // a pressed one becomes released at this value or less
};

// Both thresholds within 0 to 1 and release below press.
Result<void> check_thresholds(AnalogThresholds thresholds);

// The pressed state after `value` arrives for an analog button that was `was_pressed`.
bool analog_pressed(bool was_pressed, float value, AnalogThresholds thresholds);

// An axis change smaller than this is dropped, unless the new value is exactly 0.
inline constexpr float k_jitter_threshold = 0.01f;

// True when `value` is to be dropped as jitter against the value the pad holds.
bool is_jitter(std::optional<float> held, float value);

// Dead zones, as fractions of full travel: the thumbstick and trigger thresholds that XInput
// recommends (7849 and 8689 of 32767, 30 of 255).
inline constexpr float k_left_stick_dead_zone = 7849.0f / 32767.0f;
inline constexpr float k_right_stick_dead_zone = 8689.0f / 32767.0f;
inline constexpr float k_analog_button_dead_zone = 30.0f / 255.0f;

float dead_zone(PadAxis axis);

// 0 when `value` lies within the dead zone (inclusive), else `value` unchanged.
float apply_dead_zone(float value, float zone);

// The part of an axis (-1 to 1) that drives an analog button: the button reads 0 at `from`
// and 1 at `to`, and 0 outside that span. A d-pad on an axis is two such buttons,
// {0, -1} and {0, 1}; a full-travel trigger on an axis is {-1, 1}.
struct AxisSpan {
  float from = 0.0f;
  float to = 1.0f;
};

float span_value(float axis_value, AxisSpan span);

}  // namespace zephrik::gamepad
