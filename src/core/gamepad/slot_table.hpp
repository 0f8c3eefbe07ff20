#pragma once
// Stable pad slots 0 to 3 for devices keyed by the backend's device id: a new device takes the
// lowest free slot and keeps it until it is removed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/gamepad/pad_state.hpp"

namespace zephrik::gamepad {

class SlotTable {
 public:
  using Key = std::int64_t;

  // The slot given to `key`; empty when `key` holds a slot already or every slot is taken.
  std::optional<std::size_t> claim(Key key);
  // The slot that `key` held, now free; empty for a key without a slot.
  std::optional<std::size_t> release(Key key);
  std::optional<std::size_t> find(Key key) const;
  bool full() const;

 private:
  std::array<std::optional<Key>, k_max_pads> slots_{};
};

}  // namespace zephrik::gamepad
