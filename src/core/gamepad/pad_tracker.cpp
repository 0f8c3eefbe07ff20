/*
 * PadTracker keeps one Pad per slot. Every setter and getter goes through live(), so input for a
 * slot out of range or not connected is dropped, and reads there return false, empty or nullopt.
 * connect and disconnect both reset the slot to a fresh Pad, so no state carries from one pad to
 * the next. Analog buttons and axes pass through pad_filters before they are stored.
 */
#include "core/gamepad/pad_tracker.hpp"

namespace zephrik::gamepad {
namespace {

// The tracker's mask uses the button's own number, 1 to 19, as the bit, which fits in 32 bits.
// This differs from the k_button_bits order used in records.
constexpr std::uint32_t bit(PadButton button) { return 1u << number(button); }

}  // namespace

PadTracker::Pad* PadTracker::live(std::size_t slot) {
  return slot < pads_.size() && pads_[slot].connected ? &pads_[slot] : nullptr;
}

const PadTracker::Pad* PadTracker::live(std::size_t slot) const {
  return slot < pads_.size() && pads_[slot].connected ? &pads_[slot] : nullptr;
}

void PadTracker::connect(std::size_t slot, bool default_mapping, std::string mapping_name) {
  if (slot >= pads_.size()) return;
  // connected must be set before set_mapping, because set_mapping goes through live() and would
  // drop the mapping for a slot not yet connected.
  pads_[slot] = Pad{};
  pads_[slot].connected = true;
  set_mapping(slot, default_mapping, std::move(mapping_name));
}

void PadTracker::disconnect(std::size_t slot) {
  if (slot < pads_.size()) pads_[slot] = Pad{};
}

void PadTracker::set_mapping(std::size_t slot, bool default_mapping, std::string mapping_name) {
  if (Pad* pad = live(slot)) {
    pad->default_mapping = default_mapping;
    pad->mapping_name = std::move(mapping_name);
  }
}

void PadTracker::set_button(std::size_t slot, PadButton button, bool pressed) {
  // Only this button's bit changes.
  if (Pad* pad = live(slot)) pad->pressed = pressed ? pad->pressed | bit(button) : pad->pressed & ~bit(button);
}

void PadTracker::set_analog_button(std::size_t slot, PadButton button, float value) {
  Pad* pad = live(slot);
  if (!pad) return;
  // The dead zone comes first, so the thresholds see the filtered value: 0.1 is below 30/255,
  // about 0.118, so it becomes 0.
  value = apply_dead_zone(value, k_analog_button_dead_zone);
  pad->button_values[number(button)] = value;
  // The old pressed bit is read before set_button overwrites it, and that old bit is what gives
  // analog_pressed its hysteresis.
  set_button(slot, button, analog_pressed((pad->pressed & bit(button)) != 0, value, thresholds_));
}

void PadTracker::set_axis(std::size_t slot, PadAxis axis, float value) {
  Pad* pad = live(slot);
  if (!pad) return;
  value = apply_dead_zone(value, dead_zone(axis));
  auto& held = pad->axes[number(axis)];
  // A value dropped as jitter leaves the held value unchanged. Because is_jitter never drops
  // against an empty slot, the first value is always stored.
  if (!is_jitter(held, value)) held = value;
}

bool PadTracker::connected(std::size_t slot) const { return live(slot) != nullptr; }

bool PadTracker::pressed(std::size_t slot, PadButton button) const {
  const Pad* pad = live(slot);
  return pad && (pad->pressed & bit(button)) != 0;
}

std::optional<float> PadTracker::button_value(std::size_t slot, PadButton button) const {
  const Pad* pad = live(slot);
  // Gives nullopt both for a slot with no live pad and for a button that was never given an analog
  // value.
  return pad ? pad->button_values[number(button)] : std::nullopt;
}

std::optional<float> PadTracker::axis_value(std::size_t slot, PadAxis axis) const {
  const Pad* pad = live(slot);
  return pad ? pad->axes[number(axis)] : std::nullopt;
}

bool PadTracker::default_mapping(std::size_t slot) const {
  const Pad* pad = live(slot);
  return pad && pad->default_mapping;
}

std::string PadTracker::mapping_name(std::size_t slot) const {
  const Pad* pad = live(slot);
  return pad ? pad->mapping_name : std::string();
}

}  // namespace zephrik::gamepad
