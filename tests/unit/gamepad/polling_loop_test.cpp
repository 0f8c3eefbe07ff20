/*
 * Drives run_gamepad_loop with a fake library and fake services to pin down its timing and
 * emission rules. LoopRun supplies now, sleep, emit and write_error as lambdas over its own
 * fields. The clock advances only inside sleep and emit. sleep counts passes and throws StopLoop
 * to end the loop, and before_pass hooks change the pads between passes. Each test then compares
 * the passes that emitted, the payloads, the sleep lengths and the error text.
 */
#include "core/gamepad/polling_loop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "fake_gamepad_library.hpp"

namespace zephrik::gamepad {
namespace {

using namespace std::chrono_literals;
using testing::FakeGamepadLibrary;

// One call to emit: the event name, its payload, and the pass during which it happened.
struct Emission {
  std::string name;
  std::string payload;
  int pass;
};

// Thrown from the sleep service to leave run_gamepad_loop after the wanted number of passes, and
// caught by run.
struct StopLoop {};

// Runs the loop over the fake library with a fake clock that moves only when the loop sleeps
// (by `pass_time`) or emits (by `emit_time`). `before_pass[k]` changes the pads before pass k.
struct LoopRun {
  FakeGamepadLibrary library;
  std::chrono::nanoseconds pass_time = k_pass_sleep;
  std::chrono::nanoseconds emit_time = 0ns;
  std::map<int, std::function<void(FakeGamepadLibrary&)>> before_pass;
  std::function<bool(int pass)> emit_fails = [](int) { return false; };

  std::chrono::nanoseconds clock = 5s;
  int pass = 0;
  std::vector<Emission> emissions;
  std::vector<std::chrono::nanoseconds> sleeps;
  std::string error_text;

  // pass counts completed sleeps, so a hook keyed k runs after sleep k and before pass k collects
  // the pads. The sleep that reaches `passes` throws before any hook for that pass runs.
  void run(int passes) {
    LoopServices services;
    services.now = [&] { return clock; };
    services.sleep = [&](std::chrono::nanoseconds d) {
      sleeps.push_back(d);
      clock += pass_time;
      if (++pass == passes) throw StopLoop{};
      if (auto it = before_pass.find(pass); it != before_pass.end()) it->second(library);
    };
    services.emit = [&](std::string_view name, std::string payload) -> Result<void> {
      emissions.push_back({std::string(name), std::move(payload), pass});
      clock += emit_time;
      if (emit_fails(pass)) return Error{"the page is gone"};
      return {};
    };
    services.write_error = [&](std::string_view line) { error_text += line; };
    // No sleep comes before the first pass, so hook 0 runs here, before the loop starts.
    if (auto it = before_pass.find(0); it != before_pass.end()) it->second(library);
    try {
      run_gamepad_loop(library, services);
    } catch (const StopLoop&) {
    }
  }

  // The passes on which emit was called, in order, which is what the timing tests compare.
  std::vector<int> emission_passes() const {
    std::vector<int> out;
    for (const auto& e : emissions) out.push_back(e.pass);
    return out;
  }
};

// A changed list is emitted on the pass that sees it. An unchanged list is resent once more than
// 100 ms have passed since the last emission. With no pad, [] is first sent at pass 13 rather than
// pass 0, so the loop behaves as if [] had already been sent. With 50 ms passes, exactly 100 ms is
// not enough and the resend waits for pass 3. The -0.0 case compares as equal to 0.0, but a NaN
// never equals itself, so it is sent on every pass.
TEST(GamepadLoop, EmitsOnChangeAndResendsAfterMoreThan100ms) {
  const auto plug = [](FakeGamepadLibrary& l) { l.plug(0); };
  struct Case {
    const char* what;
    std::map<int, std::function<void(FakeGamepadLibrary&)>> before_pass;
    std::chrono::nanoseconds pass_time;
    int passes;
    std::vector<int> emitted_on;
  };
  // clang-format off
  const Case cases[] = {
      // 12 passes make 99.996 ms, 13 make 108.329 ms.
      {"no pad: [] after more than 100 ms, then again", {}, k_pass_sleep, 40, {13, 26, 39}},
      {"a pad at start: at once", {{0, plug}}, k_pass_sleep, 14, {0, 13}},
      {"exactly 100,000,000 ns is not enough", {}, 50ms, 7, {3, 6}},
      {"a pad plugged while polling", {{4, plug}}, k_pass_sleep, 6, {4}},
      {"the only pad unplugged", {{0, plug}, {3, [](FakeGamepadLibrary& l) { l.pads.disconnect(0); }}}, k_pass_sleep, 5,
       {0, 3}},
      {"a change on the pass that sees it",
       {{0, plug}, {5, [](FakeGamepadLibrary& l) { l.pads.set_axis(0, PadAxis::left_x, 0.5f); }}}, k_pass_sleep, 8,
       {0, 5}},
      {"0.0 to -0.0 alone is no change",
       {{0,
         [](FakeGamepadLibrary& l) {
           l.plug(0);
           l.pads.set_axis(0, PadAxis::left_x, 0.0f);
         }},
        {3, [](FakeGamepadLibrary& l) { l.pads.set_axis(0, PadAxis::left_x, -0.0f); }}},
       k_pass_sleep, 14, {0, 13}},
      {"a NaN differs every pass",
       {{0,
         [](FakeGamepadLibrary& l) {
           l.plug(0);
           l.pads.set_axis(0, PadAxis::right_y, std::nanf(""));
         }}},
       k_pass_sleep, 4,
       {0, 1, 2, 3}},
      {"a button press", {{0, plug}, {2, [](FakeGamepadLibrary& l) { l.pads.set_button(0, PadButton::west, true); }}},
       k_pass_sleep, 4, {0, 2}},
      {"a new name", {{0, plug}, {2, [](FakeGamepadLibrary& l) { l.pads.set_mapping(0, false, ""); }}},
       k_pass_sleep, 4, {0, 2}},
  };
  // clang-format on
  for (const auto& c : cases) {
    LoopRun run;
    run.before_pass = c.before_pass;
    run.pass_time = c.pass_time;
    run.run(c.passes);
    EXPECT_EQ(run.emission_passes(), c.emitted_on) << c.what;
    for (const auto& e : run.emissions) EXPECT_EQ(e.name, "pads") << c.what;
    // The sleep requested is always 8,333,000 ns. pass_time only moves the fake clock.
    EXPECT_EQ(run.sleeps, std::vector<std::chrono::nanoseconds>(c.passes, 8'333'000ns)) << c.what;
    EXPECT_EQ(run.error_text, "") << c.what;
  }
}

// The payload lists the pads sorted by id in the record format. Slot 1 has the default mapping, so
// its name shows as Xbox Controller even though the stored name is "unused". Replacing the tracker
// empties the list, and the next emission carries [].
TEST(GamepadLoop, PayloadIsTheSortedList) {
  LoopRun run;
  run.before_pass[0] = [](FakeGamepadLibrary& l) {
    l.plug(3);
    l.pads.set_button(3, PadButton::start, true);
    l.pads.connect(1, true, "unused");
  };
  run.before_pass[13] = [](FakeGamepadLibrary& l) { l.pads = PadTracker(); };
  run.run(15);
  ASSERT_EQ(run.emission_passes(), (std::vector<int>{0, 13}));
  EXPECT_EQ(run.emissions[0].payload,
            R"([{"id":1,"name":"Xbox Controller","lx":0.0,"ly":0.0,"rx":0.0,"ry":0.0,"lt":0.0,"rt":0.0,)"
            R"("buttons":0,"start_pressed":false},)"
            R"({"id":3,"name":"Xbox Controller","lx":0.0,"ly":0.0,"rx":0.0,"ry":0.0,"lt":0.0,"rt":0.0,)"
            R"("buttons":128,"start_pressed":true}])");
  EXPECT_EQ(run.emissions[1].payload, "[]");
}

// A failed emit still counts as sent. Pass 0 fails, yet the next emission waits for pass 13, just
// as after a success.
TEST(GamepadLoop, AFailedEmissionCountsAsEmitted) {
  LoopRun run;
  run.before_pass[0] = [](FakeGamepadLibrary& l) { l.plug(0); };
  run.emit_fails = [](int pass) { return pass == 0; };
  run.run(27);
  EXPECT_EQ(run.emission_passes(), (std::vector<int>{0, 13, 26}));
}

// The resend is timed from the moment the last emission returned, not from the pass's start.
TEST(GamepadLoop, TimesTheResendFromTheEmissionsReturn) {
  LoopRun run;
  run.pass_time = 50ms;
  run.emit_time = 30ms;
  run.before_pass[0] = [](FakeGamepadLibrary& l) { l.plug(0); };
  // Pass 0 emits and returns at 30 ms; passes 1 to 3 come 50, 100 and 150 ms after that return.
  run.run(6);
  // Pass 2 lands exactly 100 ms after the timer started, which is not more than 100 ms, so only
  // pass 3 at 150 ms resends.
  EXPECT_EQ(run.emission_passes(), (std::vector<int>{0, 3}));
}

// Every queued event runs within one pass before the list is collected, so pass 0 already sees
// both pads and the moved axis. Finding pad 0 at index 1 shows it comes first, right after "[".
TEST(GamepadLoop, DrainsEveryQueuedEventBeforeCollecting) {
  LoopRun run;
  run.before_pass[0] = [](FakeGamepadLibrary& l) {
    l.events.push_back([](FakeGamepadLibrary& lib) { lib.plug(2); });
    l.events.push_back([](FakeGamepadLibrary& lib) { lib.pads.set_axis(2, PadAxis::left_y, 1.0f); });
    l.events.push_back([](FakeGamepadLibrary& lib) { lib.plug(0); });
  };
  run.run(1);
  ASSERT_EQ(run.emissions.size(), 1u);
  EXPECT_TRUE(run.library.events.empty());
  const std::string& payload = run.emissions[0].payload;
  EXPECT_EQ(payload.find(R"({"id":0,)"), 1u) << payload;
  EXPECT_NE(payload.find(R"({"id":2,"name":"Xbox Controller","lx":0.0,"ly":1.0,)"), std::string::npos) << payload;
}

// When start fails, the loop writes one line naming the library through write_error and emits the
// error text once as a JSON string under pads_error. It then returns without sleeping, so the run
// ends by return rather than through StopLoop.
TEST(GamepadLoop, ALibraryThatCannotStartIsReportedOnceAndTheLoopEnds) {
  struct Case {
    std::string text;
    std::string payload;
  };
  const Case cases[] = {
      {"Failed to load XInput DLL NoDLL", R"("Failed to load XInput DLL NoDLL")"},
      {"a \"quoted\" \\ text\n", R"("a \"quoted\" \\ text\n")"},
  };
  for (const auto& c : cases) {
    LoopRun run;
    run.library.start_result = Error{c.text};
    run.run(100);
    EXPECT_EQ(run.library.starts, 1);
    EXPECT_EQ(run.error_text, "FakeLib init failed: " + c.text + "\n");
    ASSERT_EQ(run.emissions.size(), 1u);
    EXPECT_EQ(run.emissions[0].name, "pads_error");
    EXPECT_EQ(run.emissions[0].payload, c.payload);
    EXPECT_TRUE(run.sleeps.empty());
  }
}

// Even when that single pads_error emission fails, it is not sent again.
TEST(GamepadLoop, AFailedErrorEmissionIsNotRetried) {
  LoopRun run;
  run.library.start_result = Error{"no pads here"};
  run.emit_fails = [](int) { return true; };
  run.run(100);
  EXPECT_EQ(run.emissions.size(), 1u);
}

}  // namespace
}  // namespace zephrik::gamepad
