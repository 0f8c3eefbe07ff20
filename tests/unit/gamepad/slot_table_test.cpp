#include "core/gamepad/slot_table.hpp"

#include <gtest/gtest.h>

namespace zephrik::gamepad {
namespace {

TEST(SlotTable, HandsOutTheLowestFreeSlotAndKeepsItUntilRemoval) {
  enum class Op { claim, release };
  struct Step {
    Op op;
    SlotTable::Key key;
    std::optional<std::size_t> slot;
  };
  const Step steps[] = {
      {Op::claim, 10, 0},
      {Op::claim, 11, 1},
      {Op::claim, 12, 2},
      {Op::release, 11, 1},
      {Op::claim, 13, 1},             // the freed slot, the lowest
      {Op::claim, 10, std::nullopt},  // a duplicate add is refused
      {Op::claim, 14, 3},
      {Op::claim, 15, std::nullopt},  // all four taken
      {Op::release, 99, std::nullopt},  // unknown removal ignored
      {Op::release, 10, 0},
      {Op::release, 10, std::nullopt},
      {Op::claim, 15, 0},
  };
  SlotTable table;
  for (const auto& s : steps) {
    const auto slot = s.op == Op::claim ? table.claim(s.key) : table.release(s.key);
    EXPECT_EQ(slot, s.slot) << (s.op == Op::claim ? "claim " : "release ") << s.key;
  }
  EXPECT_EQ(table.find(13), 1u);
  EXPECT_EQ(table.find(11), std::nullopt);
  EXPECT_TRUE(table.full());
}

}  // namespace
}  // namespace zephrik::gamepad
