// The real thread facility: names, stack sizes, fatal errors in a job, and refusals.
#include <gtest/gtest.h>
#include <pthread.h>

#include <future>

#include "core/fatal.hpp"
#include "core/thread.hpp"

namespace zephrik {
namespace {

struct Seen {
  std::string name;
  std::size_t stack_size = 0;
};

Seen this_thread() {
  Seen s;
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  s.name = name;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &s.stack_size);
    pthread_attr_destroy(&attr);
  }
  return s;
}

TEST(SystemThreads, RunAndJoinGivesTheJobItsNameAndStack) {
  Seen seen;
  auto joined = system_threads().run_and_join("app-context", [&] { seen = this_thread(); }, 8u << 20);
  ASSERT_TRUE(joined);
  EXPECT_TRUE(*joined);
  EXPECT_EQ(seen.name, "app-context");
  EXPECT_GE(seen.stack_size, 8u << 20);
  EXPECT_LT(seen.stack_size, 9u << 20);
}

TEST(SystemThreads, RunAndJoinReportsAJobThatEndedByAFatalError) {
  ::testing::internal::CaptureStderr();
  auto joined = system_threads().run_and_join("doomed", [] { fatal_error("it broke", "src/lib", 110); }, 1u << 20);
  auto err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(joined);
  EXPECT_FALSE(*joined);
  EXPECT_EQ(err, "thread 'doomed' panicked at src/lib:110:\nit broke\n");
}

TEST(SystemThreads, DetachedThreadHasTheDefaultStackOfTwoMebibytes) {
  std::promise<Seen> seen;
  ASSERT_TRUE(system_threads().spawn_detached("gamepads", [&] { seen.set_value(this_thread()); }));
  auto s = seen.get_future().get();
  EXPECT_EQ(s.name, "gamepads");
  EXPECT_GE(s.stack_size, 2u << 20);
  EXPECT_LT(s.stack_size, 3u << 20);
}

TEST(SystemThreads, AStackThatCannotBeHadIsTheSystemsError) {
  bool ran = false;
  const std::size_t impossible = std::size_t{1} << 60;
  auto joined = system_threads().run_and_join("huge", [&] { ran = true; }, impossible);
  ASSERT_FALSE(joined);
  EXPECT_NE(joined.error().text.find("(os error "), std::string::npos) << joined.error().text;
  auto spawned = system_threads().spawn_detached("huge", [&] { ran = true; }, impossible);
  ASSERT_FALSE(spawned);
  EXPECT_FALSE(ran);
  EXPECT_EQ(os_error_text(11), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace zephrik
