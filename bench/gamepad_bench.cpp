// The gamepad loop's cost: the real loop over SDL with four virtual pads, for a few seconds
// each with the pads at rest ("pads" resent about every 100 ms) and with every pad's left
// stick moving on every pass ("pads" on most passes). Prints the CPU time the loop's thread used
// per second of running, and the whole process's for comparison (SDL may run threads of its own),
// and as a floor the cost of the same sleeps with no work between them: on a virtual machine
// waking up 120 times a second is most of the bill.
//
//   gamepad_bench [--seconds N]        (default 5 per case)
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/gamepad/polling_loop.hpp"
#include "fakes/fake_event_sink.hpp"
#include "sdl/gamepad_loop.hpp"
#include "sdl/sdl_gamepad_library.hpp"
#include "sdl/test_pad_driver.hpp"

namespace {

using namespace zephrik;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Stop {};

void run_case(const char* label, bool moving, double seconds) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "gamepad_bench: SDL: %s\n", SDL_GetError());
    std::exit(1);
  }
  sdl::TestPadDriver driver;
  for (int n = 0; n < 4; ++n) {
    const std::string answer = driver.execute("attach " + std::to_string(n) + " 0x5a00 " + std::to_string(n + 1));
    if (answer != "ok") {
      std::fprintf(stderr, "gamepad_bench: %s\n", answer.c_str());
      std::exit(1);
    }
  }

  auto sink = std::make_shared<zephrik::testing::RecordingSink>();
  long passes = 0;
  double thread_start = 0, process_start = 0;
  std::chrono::steady_clock::time_point wall_start, deadline;
  {
    sdl::SdlGamepadLibrary library;
    auto between_passes = [&] {
      if (passes++ == 0) {  // measure from the first pass's sleep on, when all pads are in
        sink->clear();
        wall_start = std::chrono::steady_clock::now();
        deadline = wall_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(seconds));
        thread_start = thread_cpu_seconds();
        process_start = process_cpu_seconds();
        return;
      }
      if (std::chrono::steady_clock::now() >= deadline) throw Stop{};
      if (moving) {
        const double x = std::sin(static_cast<double>(passes) * 0.05);
        for (int n = 0; n < 4; ++n) driver.execute("axis " + std::to_string(n) + " lx " + std::to_string(x));
      }
    };
    try {
      gamepad::run_gamepad_loop(library, sdl::system_loop_services(shell::ShellHandle(sink), between_passes));
    } catch (const Stop&) {
    }
  }
  const double thread_cpu = thread_cpu_seconds() - thread_start;
  const double process_cpu = process_cpu_seconds() - process_start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);

  std::printf(
      "4 virtual pads, %-7s loop thread %6.3f ms CPU per second (%.3f %% of a core), process %6.3f ms/s; "
      "%.1f passes/s, %.1f \"pads\" events/s\n",
      label, thread_cpu / wall * 1e3, thread_cpu / wall * 100.0, process_cpu / wall * 1e3,
      static_cast<double>(passes - 1) / wall, static_cast<double>(sink->count()) / wall);
}

void run_sleep_floor(double seconds) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_seconds();
  long passes = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    std::this_thread::sleep_for(gamepad::k_pass_sleep);
    ++passes;
  }
  const double cpu = thread_cpu_seconds() - cpu_start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("the sleeps alone,        loop thread %6.3f ms CPU per second (%.3f %% of a core); %.1f passes/s\n",
              cpu / wall * 1e3, cpu / wall * 100.0, static_cast<double>(passes) / wall);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: gamepad_bench [--seconds N]\n");
      return 2;
    }
  }
  if (!(seconds > 0)) seconds = 5;
  run_case("at rest", false, seconds);
  run_case("moving", true, seconds);
  run_sleep_floor(seconds);
  return 0;
}
