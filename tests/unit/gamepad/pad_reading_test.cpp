/*
 * Tests how read_pad_state turns one slot of a PadTracker into a PadState, how collect_pads
 * gathers the connected slots, and how sort_pads_by_id orders a list. Each test plugs pads into a
 * FakeGamepadLibrary and sets their buttons and axes directly on its public PadTracker. It then
 * reads them back through state(), the same const view that the polling loop reads.
 */
#include "core/gamepad/pad_reading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_gamepad_library.hpp"

namespace zephrik::gamepad {
namespace {

using testing::FakeGamepadLibrary;

// Each digital button maps to one bit, from south at 1 to dpad_right at 16384, and the triggers
// add nothing to the mask. start_pressed is true only for start, which also sets its own bit 128.
TEST(ReadPadState, EachButtonSetsItsOwnBit) {
  struct Case {
    PadButton button;
    std::uint16_t mask;
  };
  const Case cases[] = {
      {PadButton::south, 1},        {PadButton::east, 2},           {PadButton::west, 4},
      {PadButton::north, 8},        {PadButton::left_shoulder, 16}, {PadButton::right_shoulder, 32},
      {PadButton::select, 64},      {PadButton::start, 128},        {PadButton::mode, 256},
      {PadButton::left_stick, 512}, {PadButton::right_stick, 1024}, {PadButton::dpad_up, 2048},
      {PadButton::dpad_down, 4096}, {PadButton::dpad_left, 8192},   {PadButton::dpad_right, 16384},
      {PadButton::left_trigger, 0}, {PadButton::right_trigger, 0},  // analog: no bit of their own
  };
  for (const auto& c : cases) {
    FakeGamepadLibrary library;
    library.plug(0);
    library.pads.set_button(0, c.button, true);
    const PadState pad = read_pad_state(0, library.state());
    EXPECT_EQ(pad.buttons, c.mask) << "button " << number(c.button);
    EXPECT_EQ(pad.start_pressed, c.button == PadButton::start);
  }
}

TEST(ReadPadState, AllButtonsMakeAtMost32767) {
  FakeGamepadLibrary library;
  library.plug(0);
  // The loop sets every button number from 1 to below k_button_numbers. The mask is then all 15
  // bits, 32767, and bit 15 is never set.
  for (std::size_t n = 1; n < k_button_numbers; ++n) library.pads.set_button(0, static_cast<PadButton>(n), true);
  EXPECT_EQ(read_pad_state(0, library.state()).buttons, 32767);
}

// With the default-mapping flag set, the name is always "Xbox Controller" whatever mapping name is
// stored. Without the flag the stored name is used, even when it is empty. The id is the slot
// number.
TEST(ReadPadState, NamesThePadByItsMapping) {
  FakeGamepadLibrary library;
  library.plug(2);
  library.pads.set_mapping(2, true, "Some Mapping");
  EXPECT_EQ(read_pad_state(2, library.state()).name, "Xbox Controller");
  library.pads.set_mapping(2, false, "Some Mapping");
  EXPECT_EQ(read_pad_state(2, library.state()).name, "Some Mapping");
  library.pads.set_mapping(2, false, "");
  EXPECT_EQ(read_pad_state(2, library.state()).name, "");
  EXPECT_EQ(read_pad_state(2, library.state()).id, 2u);
}

// A stick value is the held axis value, and an axis that was never set reads 0.0 rather than
// staying unset.
TEST(ReadPadState, SticksComeFromTheirAxesOrRest) {
  FakeGamepadLibrary library;
  library.plug(0);
  library.pads.set_axis(0, PadAxis::left_x, -1.0f);
  library.pads.set_axis(0, PadAxis::left_y, 0.5f);
  library.pads.set_axis(0, PadAxis::right_y, 1.0f);
  const PadState state = read_pad_state(0, library.state());
  EXPECT_EQ(state.lx, -1.0f);
  EXPECT_EQ(state.ly, 0.5f);
  EXPECT_EQ(state.rx, 0.0f);  // not held
  EXPECT_EQ(state.ry, 1.0f);
}

// A trigger takes its analog button when that reads a number above 0. Otherwise it falls back to
// the z axis, where the -1 rest, NaN and -0.0 all come out as +0.0. A pulled button wins even over
// a larger axis value: 0.6 beats 0.9.
TEST(ReadPadState, TriggerTakesItsAnalogButtonThenItsZAxis) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::optional<float> button;
    std::optional<float> z_axis;
    float expected;
  };
  const Case cases[] = {
      {"nothing held", std::nullopt, std::nullopt, 0.0f},
      {"button pulled", 0.6f, std::nullopt, 0.6f},
      {"button pulled beats the axis", 0.6f, 0.9f, 0.6f},
      {"button at rest, axis moved", 0.0f, 0.4f, 0.4f},
      {"no button, axis moved", std::nullopt, 0.4f, 0.4f},
      {"axis at its -1 rest", 0.0f, -1.0f, 0.0f},
      {"NaN button falls to the axis", nan, 0.3f, 0.3f},
      {"NaN axis", std::nullopt, nan, 0.0f},
      {"-0.0 axis", std::nullopt, -0.0f, 0.0f},
      {"released button, no axis", 0.0f, std::nullopt, 0.0f},
  };
  for (const auto& c : cases) {
    // Each case runs for both triggers, and the other trigger must stay at 0 so the two sides
    // never mix.
    for (const bool left : {true, false}) {
      FakeGamepadLibrary library;
      library.plug(0);
      if (c.button)
        library.pads.set_analog_button(0, left ? PadButton::left_trigger : PadButton::right_trigger, *c.button);
      if (c.z_axis) library.pads.set_axis(0, left ? PadAxis::left_z : PadAxis::right_z, *c.z_axis);
      const PadState state = read_pad_state(0, library.state());
      const float value = left ? state.lt : state.rt;
      const float other = left ? state.rt : state.lt;
      EXPECT_EQ(value, c.expected) << c.what;
      // EXPECT_EQ would accept -0.0 as 0.0, so signbit is what proves the result is positive zero.
      EXPECT_FALSE(std::signbit(value)) << c.what;
      EXPECT_EQ(other, 0.0f) << c.what;
    }
  }
}

TEST(CollectPads, TakesConnectedSlotsInOrder) {
  FakeGamepadLibrary library;
  // With no pad connected the list never allocates. Once pads exist it reserves k_max_pads entries
  // and orders them by slot, not by the order they were plugged.
  EXPECT_TRUE(collect_pads(library.state()).empty());
  EXPECT_EQ(collect_pads(library.state()).capacity(), 0u);  // no pad, no allocation

  library.plug(3);
  library.plug(1);
  const PadList pads = collect_pads(library.state());
  ASSERT_EQ(pads.size(), 2u);
  EXPECT_EQ(pads[0].id, 1u);
  EXPECT_EQ(pads[1].id, 3u);
  EXPECT_EQ(pads.capacity(), k_max_pads);
}

// Only slots below both 4 and the tracker's own size are read. With six slots, pads in slots 4 and
// 5 are ignored. With two slots, plug(2) is dropped by the tracker itself.
TEST(CollectPads, LooksAtNoMoreThanFourSlotsNorPastTheLibrarysOwn) {
  FakeGamepadLibrary six(6);
  six.plug(4);
  six.plug(5);
  EXPECT_TRUE(collect_pads(six.state()).empty());

  FakeGamepadLibrary two(2);
  two.plug(2);  // no such slot: dropped
  EXPECT_TRUE(collect_pads(two.state()).empty());
  FakeGamepadLibrary three(3);
  three.plug(2);
  EXPECT_EQ(collect_pads(three.state()).size(), 1u);
}

// Ids compare as unsigned, so 1<<63 sorts last rather than as a negative number. The two pads with
// id 3 keep their input order, names 0 then 2.
TEST(SortPadsById, AscendingUnsignedAndStable) {
  PadList pads(4);
  const std::uint64_t ids[] = {3, std::uint64_t{1} << 63, 3, 0};
  for (std::size_t i = 0; i < pads.size(); ++i) {
    pads[i].id = ids[i];
    pads[i].name = std::to_string(i);
  }
  sort_pads_by_id(pads);
  std::vector<std::string> order;
  for (const auto& p : pads) order.push_back(std::to_string(p.id) + "/" + p.name);
  EXPECT_EQ(order, (std::vector<std::string>{"0/3", "3/0", "3/2", "9223372036854775808/1"}));
}

}  // namespace
}  // namespace zephrik::gamepad
