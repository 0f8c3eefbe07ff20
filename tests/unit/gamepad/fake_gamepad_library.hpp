#pragma once
// A gamepad layer whose pads' state the test feeds directly; queued events feed it when drained.
#include <deque>
#include <functional>

#include "core/gamepad/gamepad_library.hpp"
#include "core/gamepad/pad_state.hpp"

namespace zephrik::gamepad::testing {

class FakeGamepadLibrary : public GamepadLibrary {
 public:
  explicit FakeGamepadLibrary(std::size_t slots = k_max_pads) : pads(slots) {}

  std::string_view name() const override { return "FakeLib"; }
  Result<void> start() override {
    ++starts;
    return start_result;
  }
  bool next_event() override {
    if (events.empty()) return false;
    auto event = std::move(events.front());
    events.pop_front();
    event(*this);
    return true;
  }
  const PadTracker& state() const override { return pads; }

  // A connected pad in `slot` under the default mapping, everything at rest.
  void plug(std::size_t slot) { pads.connect(slot, true, ""); }

  PadTracker pads;
  Result<void> start_result;
  int starts = 0;
  std::deque<std::function<void(FakeGamepadLibrary&)>> events;
};

}  // namespace zephrik::gamepad::testing
