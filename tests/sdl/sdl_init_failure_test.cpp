// SDL's start-up failing: this binary links with SDL_Init wrapped (-Wl,--wrap=SDL_Init), so the
// gamepad service's call of it lands here.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "fakes/fake_event_sink.hpp"
#include "sdl/gamepad_loop.hpp"

extern "C" int __wrap_SDL_Init(Uint32) { return SDL_SetError("no gamepads \"here\""); }

namespace zephrik::sdl {
namespace {

TEST(SdlInitFailure, IsReportedOnceThenTheLoopEnds) {
  auto sink = std::make_shared<zephrik::testing::RecordingSink>();
  ::testing::internal::CaptureStderr();
  gamepad_loop(shell::ShellHandle(sink));  // returns: nothing to poll
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "SDL init failed: no gamepads \"here\"\n");
  const auto events = sink->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "pads_error");
  EXPECT_EQ(events[0].second, R"("no gamepads \"here\"")");
}

}  // namespace
}  // namespace zephrik::sdl
