// When a web view whose renderer ended loads its page again: three times within any minute, then
// never again.
#include <gtest/gtest.h>

#include <vector>

#include "core/shell/renderer_restarts.hpp"

namespace zephrik::shell {
namespace {

using std::chrono::seconds;

struct Case {
  const char* what;
  std::vector<int> ends_at;    // seconds after the start at which the renderer ends
  std::vector<bool> reloaded;  // whether each end brings a reload
};

TEST(RendererRestarts, ReloadsThreeTimesWithinAMinuteThenStaysBlank) {
  const Case cases[] = {
      {"three ends in a row", {0, 1, 2}, {true, true, true}},
      {"a fourth within the minute", {0, 1, 2, 3}, {true, true, true, false}},
      {"and none after it, however late", {0, 1, 2, 3, 600}, {true, true, true, false, false}},
      {"ends spread over minutes", {0, 30, 59, 60, 90, 119, 120}, {true, true, true, true, true, true, true}},
      {"the minute counts back from each end", {0, 50, 55, 59}, {true, true, true, false}},
      {"a burst after a quiet minute", {0, 70, 71, 72, 73}, {true, true, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RendererRestarts restarts;
    const RendererRestarts::Clock::time_point start{};
    std::vector<bool> got;
    for (int at : c.ends_at) got.push_back(restarts.reload_after_end(start + seconds(at)));
    EXPECT_EQ(got, c.reloaded);
  }
}

TEST(RendererRestarts, TheLineNamesTheWebViewAndHowItsRendererEnded) {
  EXPECT_EQ(RendererRestarts::given_up_line("main", "crashed (code 11)"),
            "shell: the renderer of web view \"main\" crashed (code 11) after 3 reloads within a minute; its window "
            "stays blank until the program is started again");
}

}  // namespace
}  // namespace zephrik::shell
