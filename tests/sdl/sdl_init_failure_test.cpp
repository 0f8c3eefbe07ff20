// SDL's start-up failing: this binary links with SDL_Init wrapped (-Wl,--wrap=SDL_Init), so the
// gamepad service's call of it lands here.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "sdl/gamepad_loop.hpp"

extern "C" int __wrap_SDL_Init(Uint32) { return SDL_SetError("no gamepads \"here\""); }

namespace zephrik::sdl {
namespace {

struct RecordingSink : shell::EventSink {
  Result<void> post_event(std::string name, std::string payload) override {
    events.push_back({std::move(name), std::move(payload)});
    return {};
  }
  std::vector<std::pair<std::string, std::string>> events;
};

TEST(SdlInitFailure, IsReportedOnceThenTheLoopEnds) {
  auto sink = std::make_shared<RecordingSink>();
  ::testing::internal::CaptureStderr();
  gamepad_loop(shell::ShellHandle(sink));  // returns: nothing to poll
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "SDL init failed: no gamepads \"here\"\n");
  ASSERT_EQ(sink->events.size(), 1u);
  EXPECT_EQ(sink->events[0].first, "pads_error");
  EXPECT_EQ(sink->events[0].second, R"("no gamepads \"here\"")");
}

}  // namespace
}  // namespace zephrik::sdl
