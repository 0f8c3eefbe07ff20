// Start-up from the process's side: every failure ends with its fixed message on standard error
// and status 101; a normal run ends with the status of the event loop.
#include <gtest/gtest.h>

#include <thread>

#include "fakes/bridge_fixture.hpp"
#include "lib/run.hpp"
#include "startup_fakes.hpp"

namespace zephrik::testing {
namespace {

constexpr const char* k_os_error = "Resource temporarily unavailable (os error 11)";
constexpr int k_unreached = 3;  // the status of a part that a failed start-up must not reach

// `text` as a regular expression that matches exactly it.
std::string literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string main_window_line(std::string_view titles) {
  return "fake backend: window main \"ZEPHRIK Driver Station\" 1600x940 min 960x600 icon 32x32; titles set: " +
         std::string(titles) + "\n";
}

class StartupExit : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Parts whose backend comes from `configure`, or must never be made when it is empty.
  RunParts parts(std::function<void(FakeBackend&)> configure = {}) {
    RunParts p;
    if (configure) {
      p.make_backend = [configure] {
        auto b = std::make_unique<FakeBackend>();
        configure(*b);
        return std::unique_ptr<shell::Backend>(std::move(b));
      };
    } else {
      p.make_backend = []() -> std::unique_ptr<shell::Backend> { std::_Exit(k_unreached); };
    }
    p.gamepad_job = [](shell::ShellHandle) {};
    return p;
  }
};

TEST_F(StartupExit, ContextThreadCannotStart) {
  FakeThreads threads;
  threads.join_error = k_os_error;
  auto p = parts();
  p.threads = &threads;
  EXPECT_EXIT(user_main(p), ::testing::ExitedWithCode(101),
              literal(std::string("thread 'main' panicked at src/lib:110:\n"
                                  "unable to create thread with 8MiB stack: ") +
                      k_os_error + "\n"));
}

TEST_F(StartupExit, ContextBuilderFails) {
  auto p = parts();  // the real thread facility
  p.build_context = [](AssetTable) -> AppContext { fatal_error("context broke", k_context_place); };
  EXPECT_EXIT(
      user_main(p), ::testing::ExitedWithCode(101),
      literal(std::string("thread 'app-context' panicked at src/lib:110:\ncontext broke\n") + k_context_failed_line) +
          "$");
}

TEST_F(StartupExit, ApplicationCannotBeBuilt) {
  auto p = parts([](FakeBackend& b) { b.build_error = "no display"; });
  EXPECT_EXIT(user_main(p), ::testing::ExitedWithCode(101),
              "^" +
                  literal("thread 'main' panicked at src/lib:111:\n"
                          "error while running ZEPHRIK Driver Station: no display\n") +
                  "$");
}

TEST_F(StartupExit, SetupStepFailsAfterTheWindowExists) {
  FakeThreads threads;
  threads.spawn_error = k_os_error;
  auto p = parts([](FakeBackend&) {});
  p.threads = &threads;
  EXPECT_EXIT(user_main(p), ::testing::ExitedWithCode(101),
              literal(main_window_line("none")) + ".*" +
                  literal(std::string("thread 'main' panicked at src/lib:111:\n"
                                      "Failed to setup app: error encountered during setup hook: ") +
                          k_os_error + "\n"));
}

TEST_F(StartupExit, WindowCannotBeCreated) {
  // The setup step is never called: a thread facility that is asked to start "gamepads" ends the
  // process with another status.
  struct NoSpawn final : ThreadFacility {
    Result<void> spawn_detached(std::string, std::function<void()>, std::optional<std::size_t>) override {
      std::_Exit(k_unreached);
    }
    Result<bool> run_and_join(std::string name, std::function<void()> job, std::size_t size) override {
      return system_threads().run_and_join(std::move(name), std::move(job), size);
    }
  } threads;
  auto p = parts([](FakeBackend& b) { b.window_error = "the web view runtime is missing"; });
  p.threads = &threads;
  EXPECT_EXIT(user_main(p), ::testing::ExitedWithCode(101),
              literal("fake backend: titles set: none\n"
                      "thread 'main' panicked at src/lib:111:\n"
                      "Failed to setup app: the web view runtime is missing\n"));
}

// A normal run: the window "main", the setup step with its "gamepads" thread and the title, an
// event from that thread reaching a listening page through the loop, and the process ending with
// the loop's status, never returning to the run step.
TEST_F(StartupExit, NormalRunEndsWithTheLoopStatus) {
  FakeThreads threads;
  auto p = parts([&threads](FakeBackend& b) {
    b.loop_status = 7;
    b.while_running = [&threads](FakeBackend& b) {
      auto& bridge = b.host().bridge();
      const auto page = shell::page_url(b.origin, "index.html");
      bridge.on_message(1, page, opened_text("doc-1", bridge.invoke_key(), access::origin_text(b.origin)));
      bridge.on_message(
          1, page,
          invoke_text("plugin:event|listen", {{"event", "pads"}, {"handler", 5}}, 1, bridge.invoke_key(), "doc-1"));
      for (const auto& r : threads.joined) std::fprintf(stderr, "joined %s %zu\n", r.name.c_str(), *r.stack_size);
      for (const auto& r : threads.detached)
        std::fprintf(stderr, "detached %s %s\n", r.name.c_str(), r.stack_size ? "sized" : "default");
      std::thread(threads.detached_jobs.at(0)).join();
      std::fprintf(stderr, "posted %zu\n", b.posted_count());
      b.run_posted();
      for (const auto& c : b.page.calls)
        if (c.function == "dispatch") std::fprintf(stderr, "dispatched %s\n", c.args.dump().c_str());
    };
  });
  p.threads = &threads;
  p.gamepad_job = [](shell::ShellHandle handle) { (void)handle.emit("pads", "[]"); };
  EXPECT_EXIT(
      {
        user_main(p);
        std::_Exit(k_unreached);
      },
      ::testing::ExitedWithCode(7),
      "^" +
          literal("joined app-context 8388608\n"
                  "detached gamepads default\n"
                  "posted 1\n"
                  "dispatched [\"pads\",[[5,1]],[]]\n" +
                  main_window_line("main \"ZEPHRIK Driver Station\"")) +
          "$");
}

// A program that ends within a second of a burst of bad messages still says how many it dropped.
TEST_F(StartupExit, DropsHeldBackAreWrittenAsTheProgramEnds) {
  auto p = parts([](FakeBackend& b) {
    b.while_running = [](FakeBackend& b) {
      for (int i = 0; i < 100; ++i) b.host().bridge().on_message(1, "zephrik://zephrik.localhost/index.html", "x}");
    };
  });
  EXPECT_EXIT(user_main(p), ::testing::ExitedWithCode(0),
              "bridge: dropped a malformed page message \\([^\n]*\\)\n"
              "bridge: dropped 99 malformed page messages since the last line");
}

}  // namespace
}  // namespace zephrik::testing
