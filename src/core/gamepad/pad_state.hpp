#pragma once
// One gamepad at one moment, as the "pads" event carries it to the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zephrik::gamepad {

struct PadState {
  std::uint64_t id = 0;  // the pad's slot, 0 to 3
  std::string name;
  float lx = 0.0f;  // sticks: -1 to 1, x positive right, y positive pushed up
  float ly = 0.0f;
  float rx = 0.0f;
  float ry = 0.0f;
  float lt = 0.0f;  // triggers: 0 released to 1 fully pulled
  float rt = 0.0f;
  std::uint16_t buttons = 0;  // bit n set while the button of k_button_bits[n] is pressed
  bool start_pressed = false;

  // Field by field; the floats compare as floats: a NaN equals nothing, -0.0 equals 0.0.
  bool operator==(const PadState&) const = default;
};

// The connected pads, at most k_max_pads, ascending by id.
using PadList = std::vector<PadState>;

inline constexpr std::size_t k_max_pads = 4;

}  // namespace zephrik::gamepad
