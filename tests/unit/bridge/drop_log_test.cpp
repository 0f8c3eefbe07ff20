// The lines about dropped page messages: the first of a kind at once, then at most one a second
// with the count since the last, each kind on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/bridge/drop_log.hpp"

namespace zephrik::testing {
namespace {

using bridge::Drop;
using bridge::DropLog;
using std::chrono::milliseconds;

struct DropLogTest : ::testing::Test {
  DropLog::Clock::time_point now{};
  std::vector<std::string> lines;
  DropLog log{[this] { return now; }, [this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(DropLogTest, AFloodWritesALineASecondWithTheCountSinceTheLast) {
  log.note(Drop::malformed, "message is not JSON");
  ASSERT_EQ(lines, std::vector<std::string>{"bridge: dropped a malformed page message (message is not JSON)"});
  EXPECT_FALSE(log.due_in());

  for (int i = 0; i < 50000; ++i) {
    now += std::chrono::microseconds(10);
    log.note(Drop::malformed, i % 2 ? "message is not JSON" : "message too large");
  }
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(log.due_in(), milliseconds(500));
  log.flush();  // not yet due
  EXPECT_EQ(lines.size(), 1u);

  now += milliseconds(500);
  EXPECT_EQ(log.due_in(), milliseconds(0));
  log.flush();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "bridge: dropped 50000 malformed page messages since the last line (the last: message is not JSON)");
  EXPECT_FALSE(log.due_in());
  log.flush();
  EXPECT_EQ(lines.size(), 2u);

  // A drop within the second after a line waits for it; one after it is written at once.
  now += milliseconds(999);
  log.note(Drop::malformed, "message has no call id");
  EXPECT_EQ(lines.size(), 2u);
  now += milliseconds(1);
  log.note(Drop::malformed, "message has no invoke key");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2],
            "bridge: dropped 2 malformed page messages since the last line (the last: message has no invoke key)");
}

TEST_F(DropLogTest, EachKindKeepsItsOwnSecond) {
  log.note(Drop::malformed, "message is not JSON");
  log.note(Drop::wrong_key, "`app_version`");
  log.note(Drop::departed, "`plugin:event|listen`");
  log.note(Drop::departed, "`app_version`");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "bridge: dropped a malformed page message (message is not JSON)",
                       "bridge: dropped a call that carried a wrong invoke key (`app_version`)",
                       "bridge: dropped a call from a document the web view no longer shows (`plugin:event|listen`)",
                   }));
  now += std::chrono::seconds(1);
  log.flush();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "bridge: dropped a call from a document the web view no longer shows (`app_version`)");
}

}  // namespace
}  // namespace zephrik::testing
