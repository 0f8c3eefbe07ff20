// The real thread facility: names, stack sizes, fatal errors in a job, and refusals.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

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
  auto joined = system_threads().run_and_join(
      "app-context", [&] { seen = this_thread(); }, 8u << 20);
  ASSERT_TRUE(joined);
  EXPECT_TRUE(*joined);
  EXPECT_EQ(seen.name, "app-context");
  EXPECT_GE(seen.stack_size, 8u << 20);
  EXPECT_LT(seen.stack_size, 9u << 20);
}

TEST(SystemThreads, RunAndJoinReportsAJobThatEndedByAFatalError) {
  ::testing::internal::CaptureStderr();
  auto joined = system_threads().run_and_join(
      "doomed", [] { fatal_error("it broke", k_context_place); }, 1u << 20);
  auto err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(joined);
  EXPECT_FALSE(*joined);
  EXPECT_EQ(err, "thread 'doomed' panicked at src/lib:110:\nit broke\n");
}

// glibc hands a new thread a cached stack of an ended one when it is big enough (up to four times
// the size asked for), so in a process where an 8 MiB thread has ended the 2 MiB thread can get
// that 8 MiB stack. The thread is therefore looked at in a fresh run of this test binary, which
// has started no thread before it.
TEST(SystemThreads, DetachedThreadHasTheDefaultStackOfTwoMebibytes) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-runs the binary rather than forking it
  EXPECT_EXIT(
      {
        std::promise<Seen> seen;
        if (!system_threads().spawn_detached("gamepads", [&] { seen.set_value(this_thread()); })) std::_Exit(2);
        const auto s = seen.get_future().get();
        std::fprintf(stderr, "thread '%s', stack of %zu bytes\n", s.name.c_str(), s.stack_size);
        const bool expected = s.name == "gamepads" && s.stack_size >= (2u << 20) && s.stack_size < (3u << 20);
        std::_Exit(expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "stack of [0-9]+ bytes");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(SystemThreads, AStackThatCannotBeHadIsTheSystemsError) {
  bool ran = false;
  const std::size_t impossible = std::size_t{1} << 60;
  auto joined = system_threads().run_and_join(
      "huge", [&] { ran = true; }, impossible);
  ASSERT_FALSE(joined);
  EXPECT_NE(joined.error().text.find("(os error "), std::string::npos) << joined.error().text;
  auto spawned = system_threads().spawn_detached(
      "huge", [&] { ran = true; }, impossible);
  ASSERT_FALSE(spawned);
  EXPECT_FALSE(ran);
  EXPECT_EQ(os_error_text(11), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace zephrik
