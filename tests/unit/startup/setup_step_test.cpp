// The setup step, the run step up to the shell, and the program's own command handler.
#include <gtest/gtest.h>

#include "fakes/fake_event_sink.hpp"
#include "lib/run.hpp"
#include "startup_fakes.hpp"

namespace zephrik::testing {
namespace {

using Titles = std::vector<std::pair<std::string, std::string>>;
// The detached request expected from the setup step. The nullopt stack size asks for the default.
const FakeThreads::Request k_gamepads{"gamepads", std::nullopt};  // default stack size

// A web view's label, and the label of the window that holds it.
struct ViewSpec {
  std::string label;
  std::string window;
};

// A backend that no shell has built, with a bridge of its own whose registry the setup step reads.
struct Unbuilt {
  // Declaration order is construction order: the bridge needs the context and backend above it,
  // and the app needs the backend and bridge.
  AppContext context;
  FakeBackend backend;
  bridge::Bridge bridge{context, {}, backend, "key"};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  shell::App app{backend, bridge, shell::ShellHandle(sink)};

  // With no build to set the backend's registry, add_view attaches views to this bridge instead.
  Unbuilt() { backend.record_views_in(bridge); }
};

struct SetupCase {
  std::string_view name;
  std::vector<ViewSpec> views;
  std::optional<std::string> title_error;
  Titles titled;
  // How many times set_window_title is called, whether or not it succeeds.
  int title_attempts;
};

// The title is set only when the single web view "main" sits in window "main" with nothing else. A
// failed title change is attempted once and still leaves the step successful.
TEST(SetupApp, StartsTheGamepadThreadAndTitlesOnlyAPageWindowMain) {
  const Titles main_titled{{"main", "ZEPHRIK Driver Station"}};
  const SetupCase cases[] = {
      {"main in its own window", {{"main", "main"}}, {}, main_titled, 1},
      {"no windows at all", {}, {}, {}, 0},
      {"no web view main", {{"other", "other"}}, {}, {}, 0},
      {"main held by a window of another label", {{"main", "other"}}, {}, {}, 0},
      {"window main also holds another web view", {{"main", "main"}, {"extra", "main"}}, {}, {}, 0},
      {"title change fails", {{"main", "main"}}, "the loop is gone", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unbuilt u;
    auto& backend = u.backend;
    for (const auto& v : c.views) backend.add_view(v.label, v.window);
    backend.title_error = c.title_error;
    FakeThreads threads;

    auto done = setup_app(
        u.app, [](shell::ShellHandle) {}, threads);
    EXPECT_TRUE(done);
    // The gamepad thread is detached in every case, before and apart from the title.
    EXPECT_EQ(threads.detached, std::vector<FakeThreads::Request>{k_gamepads});
    EXPECT_TRUE(threads.joined.empty());
    EXPECT_EQ(backend.titles_set, c.titled);
    EXPECT_EQ(backend.title_attempts, c.title_attempts);
  }
}

// The thread's error text is returned unchanged. Neither the title nor the job is reached.
TEST(SetupApp, ThreadThatCannotStartFailsTheStepBeforeTheTitle) {
  Unbuilt u;
  auto& backend = u.backend;
  backend.add_view("main", "main");
  FakeThreads threads;
  threads.spawn_error = "Resource temporarily unavailable (os error 11)";
  bool job_ran = false;

  auto done = setup_app(
      u.app, [&](shell::ShellHandle) { job_ran = true; }, threads);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, "Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(threads.detached, std::vector<FakeThreads::Request>{k_gamepads});
  EXPECT_EQ(backend.title_attempts, 0);
  EXPECT_FALSE(job_ran);
}

TEST(SetupApp, TheThreadEmitsThroughAHandleOfTheApplication) {
  Unbuilt u;
  FakeThreads threads;
  auto& sink = u.sink;
  ASSERT_TRUE(setup_app(
      u.app, [](shell::ShellHandle h) { (void)h.emit("pads", "[]"); }, threads));
  EXPECT_TRUE(sink->events().empty());  // the job runs on its thread, not in the step
  ASSERT_EQ(threads.detached_jobs.size(), 1u);
  // Running the stored job by hand emits through the application's handle into the sink.
  threads.detached_jobs[0]();
  EXPECT_EQ(sink->events(), (RecordingSink::Events{{"pads", "[]"}}));
}

TEST(RunStep, BuildsTheContextOnAnEightMebibyteThreadFromTheEmbeddedTable) {
  FakeThreads threads;
  const StoredAsset* handed = nullptr;
  bool backend_made_after_context = false;
  RunParts parts;
  parts.threads = &threads;
  // Keeps the table's data pointer so the test can check that run handed over the embedded table
  // itself.
  parts.build_context = [&handed](AssetTable table) {
    handed = table.files.data();
    return build_app_context(table);
  };
  // Records whether the context was built first. build_error then makes the run fail there, so
  // setup never happens.
  parts.make_backend = [&]() -> std::unique_ptr<shell::Backend> {
    backend_made_after_context = handed != nullptr;
    auto b = std::make_unique<FakeBackend>();
    b->build_error = "stop here";
    return b;
  };

  ::testing::internal::CaptureStderr();
  std::optional<std::string> panic;
  try {
    // run reports the failure by throwing FatalPanic, carrying the message that is also written to
    // standard error.
    run(parts);
  } catch (const FatalPanic& e) {
    panic = e.message;
  }
  auto err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(panic, "error while running ZEPHRIK Driver Station: stop here");
  EXPECT_NE(err.find("panicked at src/lib:111:\nerror while running ZEPHRIK Driver Station: stop here\n"),
            std::string::npos)
      << err;
  // 8388608 bytes is 8 × 1024 × 1024, an 8 MiB stack for the joined context thread.
  EXPECT_EQ(threads.joined, (std::vector<FakeThreads::Request>{{k_context_thread_name, 8388608}}));
  EXPECT_EQ(handed, embedded_asset_table().files.data());
  EXPECT_TRUE(backend_made_after_context);
  // No thread was detached, because the failed build stops the run before the setup step.
  EXPECT_TRUE(threads.detached.empty());
}

}  // namespace
}  // namespace zephrik::testing
