#pragma once
// The gamepad layer as the polling loop sees it: start it, drain its events, read its pads.
// Backends (SDL, test fakes) implement it; everything read out is a plain value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/gamepad/pad_controls.hpp"
#include "core/result.hpp"

namespace zephrik::gamepad {

class GamepadLibrary {
 public:
  virtual ~GamepadLibrary() = default;

  // The name that opens the start-up failure line on standard error.
  virtual std::string_view name() const = 0;

  // Starts the library with its fixed settings; the error carries the library's text.
  virtual Result<void> start() = 0;

  // Takes the next event off the library's queue; false when the queue is empty. Draining is
  // what brings the pad state below up to date.
  virtual bool next_event() = 0;

  // The pad state as the last drained event left it, by slot.
  virtual std::size_t slot_count() const = 0;
  virtual bool connected(std::size_t slot) const = 0;
  // Not pressed when the library holds no state for the button.
  virtual bool pressed(std::size_t slot, PadButton button) const = 0;
  // The value of an analog button, if the library holds one.
  virtual std::optional<float> button_value(std::size_t slot, PadButton button) const = 0;
  virtual std::optional<float> axis_value(std::size_t slot, PadAxis axis) const = 0;
  // True when no mapping was supplied for the pad and the library's own default applies.
  virtual bool default_mapping(std::size_t slot) const = 0;
  virtual std::string mapping_name(std::size_t slot) const = 0;
};

}  // namespace zephrik::gamepad
