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
      {Op::claim, 15, std::nullopt},    // all four taken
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

// A pad that found every slot taken gets the next one that frees up, the one that waited longest
// first; a waiting pad that leaves stops waiting.
TEST(SlotTable, AFreedSlotIsOfferedToThePadsThatWaitedInTheirOrder) {
  SlotTable table;
  for (SlotTable::Key key = 10; key < 14; ++key) ASSERT_TRUE(table.claim(key));
  EXPECT_EQ(table.claim(20), std::nullopt);
  EXPECT_EQ(table.claim(21), std::nullopt);
  EXPECT_EQ(table.claim(22), std::nullopt);
  EXPECT_EQ(table.claim(21), std::nullopt);       // a repeat keeps its place
  EXPECT_EQ(table.next_waiting(), std::nullopt);  // no slot free
  EXPECT_EQ(table.release(20), std::nullopt);     // a waiting pad leaves

  EXPECT_EQ(table.release(12), 2u);
  ASSERT_EQ(table.next_waiting(), 21);
  EXPECT_EQ(table.claim(21), 2u);
  EXPECT_EQ(table.next_waiting(), std::nullopt);

  EXPECT_EQ(table.release(13), 3u);
  EXPECT_EQ(table.release(10), 0u);
  ASSERT_EQ(table.next_waiting(), 22);
  EXPECT_EQ(table.claim(22), 0u);                 // the lowest free slot
  EXPECT_EQ(table.next_waiting(), std::nullopt);  // nobody waits any more
  EXPECT_EQ(table.claim(23), 3u);
}

}  // namespace
}  // namespace zephrik::gamepad
