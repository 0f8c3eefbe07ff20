/*
 * Unit tests for the helpers that read controller mapping text: finding which standard buttons a
 * mapping places on spans of an axis, splitting off the GUID and the name field, and scaling a raw
 * axis reading to a fraction.
 */
#include "sdl/sdl_mapping.hpp"

#include <gtest/gtest.h>

namespace zephrik::sdl {
namespace {

using gamepad::PadButton;

TEST(AxisButtons, FindsTheStandardButtonsOnAxisSpans) {
  // Traced against the expected list: b:+a2 is east on axis 2 from 0 to 1, x:a5~ is west over the
  // whole axis turned round (1 to -1), and y:-a3 is north on the lower half (0 to -1); a:b0 is a
  // plain button, and start, back and the stick and trigger fields are not found.
  const auto found = axis_buttons(
      "03000000aaaa0000bbbb000000000000,Pad,a:b0,b:+a2,x:a5~,y:-a3,dpup:-a7,dpdown:+a7,"
      "leftx:a0,+rightx:a4,lefttrigger:a6,misc1:+a9,start:h0.1,back:a12crc:1234,platform:Linux,");
  struct Expected {
    PadButton role;
    int axis;
    float from, to;
  };
  const Expected expected[] = {
      {PadButton::east, 2, 0, 1},     {PadButton::west, 5, 1, -1},     {PadButton::north, 3, 0, -1},
      {PadButton::dpad_up, 7, 0, -1}, {PadButton::dpad_down, 7, 0, 1},
  };
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].role, expected[i].role) << i;
    EXPECT_EQ(found[i].axis, expected[i].axis) << i;
    EXPECT_EQ(found[i].span.from, expected[i].from) << i;
    EXPECT_EQ(found[i].span.to, expected[i].to) << i;
  }
}

// Specs that name no axis number, such as a:, b:a, x:ax and y:a-1, yield nothing.
TEST(AxisButtons, NoneInAButtonMappingOrInText) {
  EXPECT_TRUE(axis_buttons("xinput,*,a:b0,b:b1,leftx:a0,").empty());
  EXPECT_TRUE(axis_buttons("").empty());
  EXPECT_TRUE(axis_buttons("guid-only").empty());
  EXPECT_TRUE(axis_buttons("g,n,a:,b:a,x:ax,y:a-1,").empty());
}

TEST(MappingText, SplitsGuidAndName) {
  EXPECT_EQ(without_guid("abc,Name,a:b0"), "Name,a:b0");
  EXPECT_EQ(mapping_name_field("abc,Name,a:b0"), "Name");
  EXPECT_EQ(mapping_name_field("abc,*,a:b0"), "*");
  EXPECT_EQ(mapping_name_field("abc"), "");
}

TEST(AxisFraction, ReachesBothEndsAndCentres) {
  EXPECT_EQ(axis_fraction(32767), 1.0f);
  EXPECT_EQ(axis_fraction(-32768), -1.0f);
  EXPECT_EQ(axis_fraction(0), 0.0f);
  EXPECT_FALSE(std::signbit(axis_fraction(0)));
  // 16384 divided by 32767 comes out just over one half.
  EXPECT_EQ(axis_fraction(16384), 16384.0f / 32767.0f);
}

}  // namespace
}  // namespace zephrik::sdl
