#pragma once
// The gamepad layer as the polling loop sees it: start it, drain its events, read its pads'
// state. Backends (SDL, test fakes) implement it and feed the state from the events they drain.
#include <string_view>

#include "core/gamepad/pad_tracker.hpp"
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
  // what brings the state below up to date.
  virtual bool next_event() = 0;

  // The pads as the last drained event left them.
  virtual const PadTracker& state() const = 0;
};

}  // namespace zephrik::gamepad
