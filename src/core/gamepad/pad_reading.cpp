/*
 * Turns PadTracker state into PadState records. collect_pads walks the slots up to k_max_pads,
 * skips disconnected ones and reads each with read_pad_state. sort_pads_by_id then orders the list
 * by id, and collect_pads' output is already in that order because ids are slots.
 */
#include "core/gamepad/pad_reading.hpp"

#include <algorithm>

namespace zephrik::gamepad {
namespace {

// A trigger's value: its analog button when that reads above 0, else its z axis raised to 0
// (a NaN and -0.0 become +0.0), else 0.
float trigger_value(const PadTracker& state, std::size_t slot, PadButton button, PadAxis axis) {
  // A button value above 0 wins. A 0 or NaN button value falls through to the axis: with button
  // 0.0 and axis 0.4 the result is 0.4, and with axis -0.3 it is 0.
  if (auto value = state.button_value(slot, button); value && *value > 0.0f) return *value;
  if (auto value = state.axis_value(slot, axis)) return *value > 0.0f ? *value : 0.0f;
  return 0.0f;
}

}  // namespace

PadState read_pad_state(std::uint64_t id, const PadTracker& state) {
  const auto slot = static_cast<std::size_t>(id);
  PadState pad;
  for (std::size_t bit = 0; bit < k_button_bits.size(); ++bit) {
    // The record's bit is the position in k_button_bits, not the button number: dpad_right, number
    // 19, lands at bit 14.
    if (state.pressed(slot, k_button_bits[bit])) pad.buttons |= static_cast<std::uint16_t>(1u << bit);
  }
  // Under the default mapping every pad gets the same fixed name, whatever mapping name the
  // tracker holds.
  pad.name = state.default_mapping(slot) ? std::string(k_default_pad_name) : state.mapping_name(slot);
  // An axis never set reads as 0.
  auto axis = [&](PadAxis a) { return state.axis_value(slot, a).value_or(0.0f); };
  pad.lx = axis(PadAxis::left_x);
  pad.ly = axis(PadAxis::left_y);
  pad.rx = axis(PadAxis::right_x);
  pad.ry = axis(PadAxis::right_y);
  pad.lt = trigger_value(state, slot, PadButton::left_trigger, PadAxis::left_z);
  pad.rt = trigger_value(state, slot, PadButton::right_trigger, PadAxis::right_z);
  pad.start_pressed = state.pressed(slot, PadButton::start);
  pad.id = id;
  return pad;
}

PadList collect_pads(const PadTracker& state) {
  PadList pads;
  const std::size_t slots = std::min(state.slot_count(), k_max_pads);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    if (!state.connected(slot)) continue;
    // Capacity is reserved only when the first connected pad turns up, so an empty list allocates
    // nothing.
    if (pads.empty()) pads.reserve(k_max_pads);
    pads.push_back(read_pad_state(slot, state));
  }
  return pads;
}

void sort_pads_by_id(PadList& pads) {
  if (pads.size() < 2) return;
  std::stable_sort(pads.begin(), pads.end(), [](const PadState& a, const PadState& b) { return a.id < b.id; });
}

}  // namespace zephrik::gamepad
