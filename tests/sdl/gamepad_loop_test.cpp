// The loop's services on this machine: the test build's hook runs after the pass's sleep, so that
// what it does during a pass's wait is read by the very next pass, as a real pad's input is.
#include "sdl/gamepad_loop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "fakes/fake_event_sink.hpp"

namespace zephrik::sdl::testing {
namespace {

TEST(SystemLoopServices, TheHookBetweenPassesRunsAfterTheSleep) {
  using namespace std::chrono;
  const auto sleep = milliseconds(30);
  steady_clock::time_point hook_ran{};
  auto services = system_loop_services(shell::ShellHandle(std::make_shared<zephrik::testing::RecordingSink>()),
                                       [&] { hook_ran = steady_clock::now(); });
  const auto start = steady_clock::now();
  services.sleep(sleep);
  ASSERT_NE(hook_ran, steady_clock::time_point{}) << "the hook did not run";
  EXPECT_GE(hook_ran - start, sleep);
}

}  // namespace
}  // namespace zephrik::sdl::testing
