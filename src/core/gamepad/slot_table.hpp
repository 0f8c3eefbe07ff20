#pragma once
// Stable pad slots 0 to 3 for devices keyed by the backend's device id: a new device takes the
// lowest free slot and keeps it until it is removed. A device that finds every slot taken waits,
// in order of arrival, and is offered the next slot that frees up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/gamepad/pad_state.hpp"

namespace zephrik::gamepad {

class SlotTable {
 public:
  using Key = std::int64_t;

  // The slot given to `key`; empty when `key` holds a slot already or every slot is taken (then
  // `key` waits for one).
  std::optional<std::size_t> claim(Key key);
  // The slot that `key` held, now free; empty for a key without a slot. A waiting key stops waiting.
  std::optional<std::size_t> release(Key key);
  // The key that has waited longest while a slot is free (the backend claims the slot for it);
  // empty when no key waits or every slot is taken.
  std::optional<Key> next_waiting() const;
  std::optional<std::size_t> find(Key key) const;
  bool full() const;

 private:
  std::array<std::optional<Key>, k_max_pads> slots_{};
  std::vector<Key> waiting_;  // in order of arrival
};

}  // namespace zephrik::gamepad
