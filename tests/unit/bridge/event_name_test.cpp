// The event-name rule, and ShellHandle passing only well-named events on to its sink.
#include <gtest/gtest.h>

#include "core/bridge/event_name.hpp"
#include "core/shell/shell_handle.hpp"
#include "fakes/fake_event_sink.hpp"

namespace zephrik::shell {
namespace {

using testing::RecordingSink;

struct NameCase {
  std::string_view name;
  bool valid;
};

// Letters, digits, `-`, `/`, `:` and `_` pass; the empty name and any other character fail,
// including a NUL, which the sv suffix keeps inside the view where a plain literal would end at
// it.
TEST(EventName, Rule) {
  using namespace std::literals;
  // clang-format off
  const NameCase cases[] = {
      {"pads", true},
      {"pads_error", true},
      {"a", true},
      {"Z9", true},
      {"0", true},
      {"app:window/resized-now_1", true},
      {"-/:_", true},
      {"", false},
      {"pads error", false},
      {" pads", false},
      {"pads\n", false},
      {"pads.x", false},
      {"pads!", false},
      {"pads*", false},
      {"pads|x", false},
      {"a\\b", false},
      {"pa\0ds"sv, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The quotes make leading spaces or a trailing newline visible in a failing case's trace.
    SCOPED_TRACE(::testing::Message() << "'" << c.name << "'");
    EXPECT_EQ(bridge::is_valid_event_name(c.name), c.valid);
  }
}

TEST(ShellHandle, EmitPassesGoodNamesAndRefusesBadOnes) {
  auto sink = std::make_shared<RecordingSink>();
  ShellHandle handle(sink);
  // emit's result tests true on success; a refused name carries the same rule text the bridge
  // gives pages.
  EXPECT_TRUE(handle.emit("pads", "[]"));
  auto bad = handle.emit("pads error", "[]");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  EXPECT_FALSE(handle.emit("", "1"));
  // a clone reaches the same sink
  EXPECT_TRUE(handle.clone().emit("pads_error", "\"boom\""));

  // Only the two accepted emissions reach the sink, in call order, so refused names never get that
  // far.
  EXPECT_EQ(sink->events(), (RecordingSink::Events{{"pads", "[]"}, {"pads_error", "\"boom\""}}));
}

TEST(ShellHandle, ReportsASinkThatRefuses) {
  auto sink = std::make_shared<RecordingSink>();
  sink->refuse = true;
  // A sink that returns an error, and no sink at all, both come back as a failed emit.
  EXPECT_FALSE(ShellHandle(sink).emit("pads", "[]"));
  EXPECT_FALSE(ShellHandle(nullptr).emit("pads", "[]"));
}

}  // namespace
}  // namespace zephrik::shell
