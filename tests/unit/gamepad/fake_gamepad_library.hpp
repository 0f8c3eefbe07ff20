#pragma once
// A gamepad layer whose pads the test sets directly; queued events change them when drained.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/gamepad/gamepad_library.hpp"
#include "core/gamepad/pad_state.hpp"

namespace zephrik::gamepad::testing {

struct FakePad {
  bool connected = false;
  bool default_mapping = true;
  std::string mapping_name;
  std::map<PadButton, bool> pressed;
  std::map<PadButton, float> button_values;
  std::map<PadAxis, float> axes;
};

class FakeGamepadLibrary : public GamepadLibrary {
 public:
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
  std::size_t slot_count() const override { return slots; }
  bool connected(std::size_t slot) const override { return pad(slot).connected; }
  bool pressed(std::size_t slot, PadButton b) const override {
    auto it = pad(slot).pressed.find(b);
    return it != pad(slot).pressed.end() && it->second;
  }
  std::optional<float> button_value(std::size_t slot, PadButton b) const override {
    return find(pad(slot).button_values, b);
  }
  std::optional<float> axis_value(std::size_t slot, PadAxis a) const override { return find(pad(slot).axes, a); }
  bool default_mapping(std::size_t slot) const override { return pad(slot).default_mapping; }
  std::string mapping_name(std::size_t slot) const override { return pad(slot).mapping_name; }

  // A connected pad in `slot` under the default mapping, everything at rest.
  FakePad& plug(std::size_t slot) {
    pads.at(slot) = FakePad{};
    pads.at(slot).connected = true;
    return pads.at(slot);
  }

  std::array<FakePad, 6> pads{};
  std::size_t slots = 4;
  Result<void> start_result;
  int starts = 0;
  std::deque<std::function<void(FakeGamepadLibrary&)>> events;

 private:
  const FakePad& pad(std::size_t slot) const { return pads.at(slot); }
  template <class Map, class Key>
  static std::optional<float> find(const Map& map, Key key) {
    auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional<float>(it->second);
  }
};

}  // namespace zephrik::gamepad::testing
