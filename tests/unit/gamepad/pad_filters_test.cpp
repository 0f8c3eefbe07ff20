/*
 * Checks the filters that turn raw gamepad readings into held values: threshold validation, the
 * jitter test, reading one span of an axis, and how PadTracker combines dead zones, press/release
 * hysteresis and jitter dropping for each slot. Most tests are tables of inputs with expected
 * results. The Step sequences instead feed a single tracker in order, so each expectation depends
 * on what the earlier steps left held. A slot must be connected before set calls keep any state,
 * as the last test shows.
 */
#include "core/gamepad/pad_filters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/gamepad/pad_tracker.hpp"

namespace zephrik::gamepad {
namespace {

// A quiet NaN compares false with everything, so each check must treat it as invalid input or as a
// change, never as equal to a held value.
const float nan = std::numeric_limits<float>::quiet_NaN();

// Only pairs with release strictly below press and both values inside [0, 1] pass. Equal values
// (0.5/0.5) fail, and NaN fails in either position because every comparison with it is false.
// Every failure carries the same fixed message text.
TEST(CheckThresholds, AcceptsOnlyReleaseBelowPressWithinZeroToOne) {
  struct Case {
    float press, release;
    bool ok;
  };
  const Case cases[] = {
      {0.75f, 0.65f, true}, {1.0f, 0.0f, true},   {0.65f, 0.75f, false}, {0.5f, 0.5f, false},
      {1.1f, 0.5f, false},  {0.5f, -0.1f, false}, {nan, 0.5f, false},    {0.5f, nan, false},
  };
  for (const auto& c : cases) {
    auto result = check_thresholds({c.press, c.release});
    EXPECT_EQ(result.ok(), c.ok) << c.press << " / " << c.release;
    if (!result.ok()) {
      EXPECT_EQ(result.error().text,
                "Either `pressed \xE2\x89\xA4 released` or one of values is outside [0.0, 1.0] range.");
    }
  }
}

// A change is dropped only when a value is already held, both values are numbers, the new value is
// not zero, and the move is small: 0.5 to 0.505 or to 0.495 is dropped, while 0.5 to 0.52 passes.
// A new 0.0 or -0.0 always gets through, so an input can return exactly to rest.
TEST(IsJitter, DropsSmallChangesUnlessTheValueIsZero) {
  struct Case {
    std::optional<float> held;
    float value;
    bool dropped;
  };
  const Case cases[] = {
      {std::nullopt, 0.003f, false},  // nothing held yet
      {0.5f, 0.505f, true},
      {0.5f, 0.495f, true},
      {0.5f, 0.52f, false},
      {0.005f, 0.0f, false},  // exactly 0 always passes
      {0.005f, -0.0f, false},
      {-1.0f, -0.995f, true},
      {nan, 0.5f, false},
      {0.5f, nan, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_jitter(c.held, c.value), c.dropped) << c.held.value_or(-9) << " -> " << c.value;
}

// span_value maps the part of an axis between span.from and span.to onto 0..1 and clamps anything
// outside. On {0,-1}, -0.5 gives 0.5; on {-1,1}, 0.0 gives 0.5; on the reversed {1,0}, 0.25 gives
// 0.75. NaN reads as 0.
TEST(SpanValue, ReadsTheSpanOfAnAxis) {
  struct Case {
    float axis;
    AxisSpan span;
    float value;
  };
  const Case cases[] = {
      {0.5f, {0, 1}, 0.5f},   {-0.5f, {0, 1}, 0.0f}, {1.0f, {0, 1}, 1.0f},    // positive half
      {-0.5f, {0, -1}, 0.5f}, {1.0f, {0, -1}, 0.0f}, {-1.0f, {0, -1}, 1.0f},  // negative half
      {-1.0f, {-1, 1}, 0.0f}, {0.0f, {-1, 1}, 0.5f}, {1.0f, {-1, 1}, 1.0f},   // full travel
      {0.25f, {1, 0}, 0.75f}, {-0.5f, {1, 0}, 0.0f},                          // reversed half
      {nan, {0, 1}, 0.0f},
  };
  for (const auto& c : cases) {
    const float value = span_value(c.axis, c.span);
    EXPECT_EQ(value, c.value) << c.axis << " on " << c.span.from << ".." << c.span.to;
    // EXPECT_EQ accepts -0.0 as equal to 0.0, so only signbit catches a negative zero, such as a
    // clamped value below the span's start.
    EXPECT_FALSE(std::signbit(value));
  }
}

// A sequence of inputs and what the pad holds after each.
struct Step {
  // The value fed to the tracker; held is what button_value or axis_value must report afterwards.
  float input;
  float held;
  // Only the button tests check pressed, so the axis steps can leave it out.
  bool pressed = false;
};

// Hysteresis: the button turns pressed at 0.75 and stays pressed down to 0.66, and 0.65 releases
// it. After a release, 0.70 or 0.749 do not press again. The held value follows the input
// unchanged, except 0.1, which is inside the dead zone and reads 0.
TEST(PadTracker, AnalogButtonsPressAt075AndReleaseAt065) {
  const std::vector<Step> steps = {
      {0.0f, 0.0f, false},  {0.74f, 0.74f, false}, {0.75f, 0.75f, true},  {0.70f, 0.70f, true},
      {0.66f, 0.66f, true}, {0.65f, 0.65f, false}, {0.70f, 0.70f, false}, {0.749f, 0.749f, false},
      {1.0f, 1.0f, true},   {0.1f, 0.0f, false},  // inside the dead zone
  };
  PadTracker tracker;
  // Without connect, every set call on slot 0 would be dropped.
  tracker.connect(0, true, "");
  for (const auto& s : steps) {
    tracker.set_analog_button(0, PadButton::south, s.input);
    EXPECT_EQ(tracker.pressed(0, PadButton::south), s.pressed) << "after " << s.input;
    EXPECT_EQ(tracker.button_value(0, PadButton::south), s.held) << "after " << s.input;
  }
}

// The dead zone includes its own limit: an input equal to k_analog_button_dead_zone still reads 0.
// Just above it, 0.12 is held as 0.12, so values past the dead zone are not rescaled.
TEST(PadTracker, AnalogButtonDeadZone) {
  struct Case {
    float input, held;
  };
  const Case cases[] = {{0.1f, 0.0f}, {k_analog_button_dead_zone, 0.0f}, {0.12f, 0.12f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    // A fresh tracker per case holds no earlier value, so the jitter filter cannot drop the input.
    PadTracker tracker;
    tracker.connect(1, true, "");
    tracker.set_analog_button(1, PadButton::left_trigger, c.input);
    EXPECT_EQ(tracker.button_value(1, PadButton::left_trigger), c.held) << c.input;
  }
}

// Before any set_axis the axis has no value at all (nullopt). Trace: 0.1 falls in the dead zone
// and holds 0. Then 0.5 is held, and 0.505 and 0.509 are within jitter of it and dropped, while
// 0.52 passes. Next, 0.2 falls into the dead zone and becomes exactly 0, which the jitter filter
// never drops. Finally -0.995 is within jitter of -1.0.
TEST(PadTracker, AxesPassTheDeadZoneThenTheJitterFilter) {
  const std::vector<Step> steps = {
      {0.1f, 0.0f},                                    // dead zone
      {0.5f, 0.5f},   {0.505f, 0.5f},                  // jitter
      {0.509f, 0.5f}, {0.52f, 0.52f},   {0.2f, 0.0f},  // back into the dead zone reads exactly 0
      {-1.0f, -1.0f}, {-0.995f, -1.0f}, {1.0f, 1.0f},
  };
  PadTracker tracker;
  tracker.connect(0, true, "");
  EXPECT_EQ(tracker.axis_value(0, PadAxis::left_x), std::nullopt);
  for (const auto& s : steps) {
    tracker.set_axis(0, PadAxis::left_x, s.input);
    EXPECT_EQ(tracker.axis_value(0, PadAxis::left_x), s.held) << "after " << s.input;
  }
}

// Each stick has its own dead zone, and the cases pin its edges. left_y drops -0.2395 but keeps
// -0.24. right_x drops 0.25, which left_x keeps. right_y drops -0.265 but keeps 0.27, and left_z
// drops 0.11.
TEST(PadTracker, DeadZonesDifferByStick) {
  struct Case {
    PadAxis axis;
    float input, held;
  };
  const Case cases[] = {
      {PadAxis::left_x, 0.25f, 0.25f}, {PadAxis::left_y, -0.2395f, 0.0f}, {PadAxis::left_y, -0.24f, -0.24f},
      {PadAxis::right_x, 0.25f, 0.0f}, {PadAxis::right_y, -0.265f, 0.0f}, {PadAxis::right_y, 0.27f, 0.27f},
      {PadAxis::left_z, 0.11f, 0.0f},  {PadAxis::right_z, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    PadTracker tracker;
    tracker.connect(0, true, "");
    tracker.set_axis(0, c.axis, c.input);
    EXPECT_EQ(tracker.axis_value(0, c.axis), c.held) << number(c.axis) << " at " << c.input;
  }
}

// A d-pad that reports one axis per direction pair becomes two d-pad buttons.
TEST(PadTracker, DpadAxisTurnsIntoDpadButtons) {
  struct DpadStep {
    float axis;
    bool up, down;
  };
  const std::vector<DpadStep> steps = {
      {0.0f, false, false}, {-0.8f, true, false}, {-0.7f, true, false}, {-0.6f, false, false},
      {0.8f, false, true},  {1.0f, false, true},  {-1.0f, true, false}, {0.0f, false, false},
  };
  PadTracker tracker;
  tracker.connect(2, true, "");
  for (const auto& s : steps) {
    // One signed axis drives both buttons: span {0,-1} turns negative travel into dpad_up, span
    // {0,1} turns positive travel into dpad_down, and the unused direction gets 0. Under the
    // 0.75/0.65 hysteresis, -0.8 presses up, -0.7 keeps it pressed and -0.6 releases it.
    tracker.set_analog_button(2, PadButton::dpad_up, span_value(s.axis, {0.0f, -1.0f}));
    tracker.set_analog_button(2, PadButton::dpad_down, span_value(s.axis, {0.0f, 1.0f}));
    EXPECT_EQ(tracker.pressed(2, PadButton::dpad_up), s.up) << "at " << s.axis;
    EXPECT_EQ(tracker.pressed(2, PadButton::dpad_down), s.down) << "at " << s.axis;
  }
}

// State is kept only for connected slots. Sets before connect, and on slot 7, which is past the
// tracker's range, are dropped without error.
TEST(PadTracker, HoldsStateOnlyForConnectedSlots) {
  PadTracker tracker;
  tracker.set_button(0, PadButton::south, true);  // nobody there: dropped
  tracker.set_axis(0, PadAxis::left_x, 1.0f);
  tracker.set_button(7, PadButton::south, true);  // no such slot
  // The second argument is the default-mapping flag and the third is the mapping name, as
  // default_mapping and mapping_name read back.
  tracker.connect(0, false, "Pad");
  EXPECT_FALSE(tracker.pressed(0, PadButton::south));
  EXPECT_EQ(tracker.axis_value(0, PadAxis::left_x), std::nullopt);

  tracker.set_button(0, PadButton::south, true);
  tracker.set_axis(0, PadAxis::left_x, 1.0f);
  EXPECT_TRUE(tracker.connected(0));
  EXPECT_EQ(tracker.mapping_name(0), "Pad");
  EXPECT_FALSE(tracker.default_mapping(0));

  // disconnect clears the slot's state, so pressed reads false at once. Reconnecting with true
  // reports default_mapping again.
  tracker.disconnect(0);
  EXPECT_FALSE(tracker.connected(0));
  EXPECT_FALSE(tracker.pressed(0, PadButton::south));
  tracker.connect(0, true, "Again");  // a new pad in the slot starts from rest
  EXPECT_FALSE(tracker.pressed(0, PadButton::south));
  EXPECT_EQ(tracker.axis_value(0, PadAxis::left_x), std::nullopt);
  EXPECT_TRUE(tracker.default_mapping(0));
  EXPECT_FALSE(tracker.connected(7));
}

}  // namespace
}  // namespace zephrik::gamepad
