/*
 * Tests for the driver that moves virtual pads from text commands. Each command line gets either
 * ok or an err answer, and its effect shows in the pads the library reports. serve reads lines
 * from a file descriptor and writes the answers, while run_pending carries the commands out on the
 * thread that calls it. A driver built with a short wait and no caller of run_pending answers each
 * line with a no-answer error.
 */
#include "sdl/test_pad_driver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "sdl_test_support.hpp"

namespace zephrik::sdl::testing {
namespace {

// The read end of a pipe that holds `text` and then ends.
int input_of(const std::string& text) {
  // The whole text is written before any reader exists, so it has to fit in the pipe's buffer. A
  // short write gives -1.
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fds[0]);
    fds[0] = -1;
  }
  ::close(fds[1]);
  return fds[0];
}

TEST_F(SdlPads, DriverAnswersEveryCommand) {
  start();
  struct Case {
    const char* line;
    const char* answer;
  };
  // The cases pin down the limits: 0x10000 does not fit as a vendor, nan is refused like a word,
  // button number 14 is accepted and 15 is not, and any stray extra field is a usage error.
  const Case cases[] = {
      {"attach 1 0x4000 7", "ok"},
      {"attach 1 0x4000 8", "err pad 1 is attached already"},
      {"attach 2 0x10000 1", "err usage: attach <n> <vendor> <product>"},
      {"attach 2 pad 1", "err usage: attach <n> <vendor> <product>"},
      {"attach x 1 1", "err bad pad number"},
      {"attach", "err bad pad number"},
      {"", "err empty command"},
      {"axis 1 lx 0.5", "ok"},
      {"axis 1 lz 0.5", "err no axis lz"},
      {"axis 1 lx half", "err usage: axis <n> <lx|ly|rx|ry|lt|rt> <value>"},
      {"axis 1 lx nan", "err usage: axis <n> <lx|ly|rx|ry|lt|rt> <value>"},
      {"axis 2 lx 0.5", "err pad 2 is not attached"},
      {"button 1 start 1", "ok"},
      {"button 1 14 1", "ok"},
      {"button 1 15 1", "err no button 15"},
      {"button 1 paddle1 1", "err no button paddle1"},
      {"button 1 start 2", "err usage: button <n> <button> <0|1>"},
      {"jump 1", "err unknown command jump"},
      {"detach 1 now", "err usage: detach <n>"},
      {"detach 1", "ok"},
      {"detach 1", "err pad 1 is not attached"},
  };
  // The cases run in order and share one driver. The first attach is what makes the second one
  // fail and what lets the axis and button commands on pad 1 succeed, and the last detach fails
  // only because the one before it ran.
  for (const auto& c : cases) EXPECT_EQ(driver.execute(c.line), c.answer) << c.line;
}

TEST_F(SdlPads, DriverMovesThePadsSeenByTheLibrary) {
  start();
  command("attach 0 0x4100 1");
  command("axis 0 ly 1");
  command("button 0 dpright 1");
  auto pad = only_pad();
  EXPECT_EQ(pad.ly, 1.0f);
  EXPECT_EQ(pad.buttons, 16384);
}

// Lines in, answers out, the commands carried out where run_pending runs.
TEST_F(SdlPads, DriverServesAStreamOfLines) {
  start();
  // The empty line and the blank one get no answer, so five lines give three answers.
  const int in = input_of("attach 0 0x4200 1\n\n  \nbutton 0 b 1\nwhat\n");
  ASSERT_GE(in, 0);
  std::ostringstream out;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    driver.serve(in, out);
    done = true;
  });
  // The commands that serve reads are carried out only here, on the test's own thread, so this
  // loop has to keep running until the reader reaches end of file.
  while (!done) {
    driver.run_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader.join();
  ::close(in);
  EXPECT_EQ(out.str(), "ok\nok\nerr unknown command what\n");
  EXPECT_EQ(only_pad().buttons, 2);
}

// With nobody carrying the commands out, each is answered all the same.
TEST(TestPadDriver, AnswersWhenNoGamepadThreadRuns) {
  // The 10 ms wait bounds how long each line waits for a run_pending call that never comes.
  TestPadDriver driver(std::chrono::milliseconds(10));
  const int in = input_of("attach 0 1 1\n");
  ASSERT_GE(in, 0);
  std::ostringstream out;
  driver.serve(in, out);
  ::close(in);
  EXPECT_EQ(out.str(), "err no answer: the gamepad thread is not running\n");
}

// Read from a file descriptor, blank lines are skipped and a last line without its newline counts.
TEST(TestPadDriver, ServesTheLinesOfAFileDescriptor) {
  TestPadDriver driver(std::chrono::milliseconds(10));
  // Two answers come back: one for the first line and one for the last line, which has no newline.
  // The line holding only a space gets none.
  const int in = input_of("attach 0 1 1\n \nattach 1 1 1");
  ASSERT_GE(in, 0);
  std::ostringstream out;
  driver.serve(in, out);
  ::close(in);
  EXPECT_EQ(out.str(),
            "err no answer: the gamepad thread is not running\n"
            "err no answer: the gamepad thread is not running\n");
}

}  // namespace
}  // namespace zephrik::sdl::testing
