#pragma once
// The standard controls of a gamepad, by the numbers the gamepad layer knows them by, and the
// table that puts the buttons into the `buttons` mask.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zephrik::gamepad {

// Standard buttons. The analog triggers are buttons with a value (left_trigger, right_trigger);
// the shoulder buttons above them are plain ones.
enum class PadButton : std::uint8_t {
  south = 1,
  east = 2,
  north = 4,
  west = 5,
  left_shoulder = 7,
  right_shoulder = 8,
  left_trigger = 9,
  right_trigger = 10,
  select = 11,
  start = 12,
  mode = 13,
  left_stick = 14,
  right_stick = 15,
  dpad_up = 16,
  dpad_down = 17,
  dpad_left = 18,
  dpad_right = 19,
};
inline constexpr std::size_t k_button_numbers = 20;  // numbers run below this

enum class PadAxis : std::uint8_t {
  left_x = 1,
  left_y = 2,
  left_z = 3,
  right_x = 4,
  right_y = 5,
  right_z = 6,
};
inline constexpr std::size_t k_axis_numbers = 7;

// Bit n of the `buttons` mask is the button at index n; bit 15 is never set.
inline constexpr std::array<PadButton, 15> k_button_bits = {
    PadButton::south,           // bit 0
    PadButton::east,            // bit 1
    PadButton::west,            // bit 2
    PadButton::north,           // bit 3
    PadButton::left_shoulder,   // bit 4
    PadButton::right_shoulder,  // bit 5
    PadButton::select,          // bit 6
    PadButton::start,           // bit 7
    PadButton::mode,            // bit 8
    PadButton::left_stick,      // bit 9
    PadButton::right_stick,     // bit 10
    PadButton::dpad_up,         // bit 11
    PadButton::dpad_down,       // bit 12
    PadButton::dpad_left,       // bit 13
    PadButton::dpad_right,      // bit 14
};

inline constexpr std::size_t number(PadButton b) { return static_cast<std::size_t>(b); }
inline constexpr std::size_t number(PadAxis a) { return static_cast<std::size_t>(a); }

}  // namespace zephrik::gamepad
