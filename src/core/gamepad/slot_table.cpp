/*
 * Each device key sits in at most one of the fixed slots, and keys that arrive while every slot is
 * taken wait in a queue. claim, release and next_waiting keep that queue free of keys that hold a
 * slot.
 */
#include "core/gamepad/slot_table.hpp"

#include <algorithm>

namespace zephrik::gamepad {

std::optional<std::size_t> SlotTable::find(Key key) const {
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (slots_[slot] == key) return slot;
  }
  return std::nullopt;
}

bool SlotTable::full() const {
  for (const auto& holder : slots_) {
    if (!holder) return false;
  }
  return true;
}

std::optional<std::size_t> SlotTable::claim(Key key) {
  // A key that already holds a slot gets nothing, so a repeated claim never takes a second slot.
  if (find(key)) return std::nullopt;
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (!slots_[slot]) {
      // Taking a slot removes the key from the queue, so next_waiting never offers a key that
      // already has a slot.
      std::erase(waiting_, key);
      slots_[slot] = key;
      return slot;
    }
  }
  if (std::find(waiting_.begin(), waiting_.end(), key) == waiting_.end()) waiting_.push_back(key);
  return std::nullopt;
}

std::optional<std::size_t> SlotTable::release(Key key) {
  std::erase(waiting_, key);
  auto slot = find(key);
  if (slot) slots_[*slot].reset();
  return slot;
}

std::optional<SlotTable::Key> SlotTable::next_waiting() const {
  if (waiting_.empty() || full()) return std::nullopt;
  return waiting_.front();
}

}  // namespace zephrik::gamepad
