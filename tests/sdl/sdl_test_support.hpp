#pragma once
// SDL's game controllers with virtual pads, headless, on the test's own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/gamepad/pad_reading.hpp"
#include "sdl/sdl_gamepad_library.hpp"
#include "sdl/test_pad_driver.hpp"

namespace zephrik::sdl::testing {

// The GUID that SDL gives a virtual game controller with this vendor and product (CRC left out,
// which matches any).
inline std::string virtual_pad_guid(unsigned vendor, unsigned product) {
  char text[33];
  std::snprintf(text, sizeof text, "ff000000%02x%02x0000%02x%02x000000007601", vendor & 0xFF, vendor >> 8,
                product & 0xFF, product >> 8);
  return text;
}

class SdlPads : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  void start() { ASSERT_TRUE(library.start().ok()); }

  void command(const std::string& line) { ASSERT_EQ(driver.execute(line), "ok") << line; }

  void drain() {
    while (library.next_event()) {
    }
  }

  // The pads as the polling loop would collect them after draining.
  gamepad::PadList pads() {
    drain();
    gamepad::PadList list = gamepad::collect_pads(library.state());
    gamepad::sort_pads_by_id(list);
    return list;
  }

  gamepad::PadState only_pad() {
    auto list = pads();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? gamepad::PadState{} : list.front();
  }

  // Drains until `done` holds for the pads, for at most a second.
  template <class Predicate>
  gamepad::PadList pads_once(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    gamepad::PadList list = pads();
    while (!done(list) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      list = pads();
    }
    return list;
  }

  SdlGamepadLibrary library;  // before the driver: SDL goes last
  TestPadDriver driver;
};

}  // namespace zephrik::sdl::testing
