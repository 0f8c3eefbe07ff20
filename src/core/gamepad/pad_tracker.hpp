#pragma once
// Per-pad state of the gamepad layer: each drained input updates the stored button, axis and
// connection state of its pad's slot, through the layer's filters. A backend feeds it; the pad
// records are read from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/gamepad/pad_controls.hpp"
#include "core/gamepad/pad_filters.hpp"
#include "core/gamepad/pad_state.hpp"

namespace zephrik::gamepad {

class PadTracker {
 public:
  // Holds `slots` slots, numbered from 0; the SDL backend has k_max_pads.
  explicit PadTracker(std::size_t slots = k_max_pads, AnalogThresholds thresholds = {})
      : thresholds_(thresholds), pads_(slots) {}

  // A pad arrived in `slot` (its state starts empty) or left it.
  void connect(std::size_t slot, bool default_mapping, std::string mapping_name);
  void disconnect(std::size_t slot);
  // The pad's mapping changed.
  void set_mapping(std::size_t slot, bool default_mapping, std::string mapping_name);

  // A plain button.
  void set_button(std::size_t slot, PadButton button, bool pressed);
  // An analog button, 0 to 1: dead zone, then the press and release thresholds.
  void set_analog_button(std::size_t slot, PadButton button, float value);
  // An axis, -1 to 1: dead zone, then the jitter filter.
  void set_axis(std::size_t slot, PadAxis axis, float value);

  std::size_t slot_count() const { return pads_.size(); }
  bool connected(std::size_t slot) const;
  bool pressed(std::size_t slot, PadButton button) const;
  std::optional<float> button_value(std::size_t slot, PadButton button) const;
  std::optional<float> axis_value(std::size_t slot, PadAxis axis) const;
  bool default_mapping(std::size_t slot) const;
  std::string mapping_name(std::size_t slot) const;

 private:
  struct Pad {
    bool connected = false;
    bool default_mapping = false;
    std::string mapping_name;
    std::uint32_t pressed = 0;  // bit n: button number n
    std::array<std::optional<float>, k_button_numbers> button_values{};
    std::array<std::optional<float>, k_axis_numbers> axes{};
  };

  // The connected pad in `slot`, or null (an input for an empty slot is dropped).
  Pad* live(std::size_t slot);
  const Pad* live(std::size_t slot) const;

  AnalogThresholds thresholds_;
  std::vector<Pad> pads_;
};

}  // namespace zephrik::gamepad
