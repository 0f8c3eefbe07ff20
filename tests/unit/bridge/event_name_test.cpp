// The event-name rule, and ShellHandle passing only well-named events on to its sink.
#include <gtest/gtest.h>

#include "core/shell/shell_handle.hpp"

namespace zephrik::shell {
namespace {

struct NameCase {
  std::string_view name;
  bool valid;
};

TEST(EventName, Rule) {
  using namespace std::literals;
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
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.name << "'");
    EXPECT_EQ(is_valid_event_name(c.name), c.valid);
  }
}

// A sink that records what reaches it, and can refuse like a loop that has ended.
class RecordingSink final : public EventSink {
 public:
  Result<void> post_event(std::string name, std::string payload_json) override {
    if (refuse) return Error{"loop gone"};
    posted.emplace_back(std::move(name), std::move(payload_json));
    return {};
  }
  bool refuse = false;
  std::vector<std::pair<std::string, std::string>> posted;
};

TEST(ShellHandle, EmitPassesGoodNamesAndRefusesBadOnes) {
  auto sink = std::make_shared<RecordingSink>();
  ShellHandle handle(sink);
  EXPECT_TRUE(handle.emit("pads", "[]"));
  auto bad = handle.emit("pads error", "[]");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  EXPECT_FALSE(handle.emit("", "1"));
  // a clone reaches the same sink
  EXPECT_TRUE(handle.clone().emit("pads_error", "\"boom\""));

  using Posted = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(sink->posted, (Posted{{"pads", "[]"}, {"pads_error", "\"boom\""}}));
}

TEST(ShellHandle, ReportsASinkThatRefuses) {
  auto sink = std::make_shared<RecordingSink>();
  sink->refuse = true;
  EXPECT_FALSE(ShellHandle(sink).emit("pads", "[]"));
  EXPECT_FALSE(ShellHandle(nullptr).emit("pads", "[]"));
}

}  // namespace
}  // namespace zephrik::shell
