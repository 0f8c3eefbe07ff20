#include <gtest/gtest.h>

#include <cmath>

#include "core/gamepad/pad_json.hpp"
#include "sdl_test_support.hpp"

namespace zephrik::sdl::testing {
namespace {

std::vector<std::uint64_t> ids(const gamepad::PadList& pads) {
  std::vector<std::uint64_t> out;
  for (const auto& p : pads) out.push_back(p.id);
  return out;
}

TEST_F(SdlPads, AVirtualPadAppearsAtRestUnderTheDefaultName) {
  start();
  EXPECT_TRUE(pads().empty());
  command("attach 0 0x1234 0x0001");
  const auto pad = only_pad();
  EXPECT_EQ(pad.id, 0u);
  EXPECT_EQ(pad.name, "Xbox Controller");
  EXPECT_EQ(gamepad::write_pad_list({pad}),
            R"([{"id":0,"name":"Xbox Controller","lx":0.0,"ly":0.0,"rx":0.0,"ry":0.0,"lt":0.0,"rt":0.0,)"
            R"("buttons":0,"start_pressed":false}])");
}

TEST_F(SdlPads, EveryButtonSetsItsBit) {
  start();
  command("attach 0 0x1234 0x0002");
  struct Case {
    const char* button;
    std::uint16_t mask;
  };
  // clang-format off
  const Case cases[] = {
      {"a", 1},         {"b", 2},          {"x", 4},         {"y", 8},
      {"leftshoulder", 16}, {"rightshoulder", 32}, {"back", 64}, {"start", 128},
      {"guide", 256},   {"leftstick", 512}, {"rightstick", 1024}, {"dpup", 2048},
      {"dpdown", 4096}, {"dpleft", 8192},  {"dpright", 16384},
  };
  // clang-format on
  for (const auto& c : cases) {
    command(std::string("button 0 ") + c.button + " 1");
    const auto pressed = only_pad();
    EXPECT_EQ(pressed.buttons, c.mask) << c.button;
    EXPECT_EQ(pressed.start_pressed, c.mask == 128) << c.button;
    command(std::string("button 0 ") + c.button + " 0");
    // SDL holds back a quick release of the guide button for a moment.
    const auto released = pads_once([](const gamepad::PadList& l) { return l.size() == 1 && l[0].buttons == 0; });
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].buttons, 0) << c.button;
  }
  for (const auto& c : cases) command(std::string("button 0 ") + c.button + " 1");
  EXPECT_EQ(only_pad().buttons, 32767);
}

TEST_F(SdlPads, SticksGrowRightAndUpTriggersFromZeroToOne) {
  start();
  command("attach 0 0x1234 0x0003");
  struct Case {
    const char* axis;
    float value;
    float gamepad::PadState::*field;
    float expected;
  };
  using P = gamepad::PadState;
  const Case cases[] = {
      {"lx", 1.0f, &P::lx, 1.0f},   {"lx", -1.0f, &P::lx, -1.0f}, {"ly", 1.0f, &P::ly, 1.0f},
      {"ly", -1.0f, &P::ly, -1.0f}, {"rx", 1.0f, &P::rx, 1.0f},   {"rx", -1.0f, &P::rx, -1.0f},
      {"ry", 1.0f, &P::ry, 1.0f},   {"ry", -1.0f, &P::ry, -1.0f}, {"lx", 0.1f, &P::lx, 0.0f},  // dead zone
      {"lt", 1.0f, &P::lt, 1.0f},   {"lt", 0.0f, &P::lt, 0.0f},   {"rt", 1.0f, &P::rt, 1.0f},
      {"rt", 0.0f, &P::rt, 0.0f},   {"rt", 0.05f, &P::rt, 0.0f},  // dead zone
  };
  for (const auto& c : cases) {
    command("axis 0 " + std::string(c.axis) + " " + std::to_string(c.value));
    EXPECT_EQ(only_pad().*c.field, c.expected) << c.axis << " " << c.value;
    command("axis 0 " + std::string(c.axis) + " 0");
  }
  command("axis 0 lx 0.5");
  command("axis 0 ry -0.5");
  command("axis 0 lt 0.5");
  const auto pad = only_pad();
  EXPECT_NEAR(pad.lx, 0.5f, 1e-4f);
  EXPECT_NEAR(pad.ry, -0.5f, 1e-4f);
  EXPECT_NEAR(pad.lt, 0.5f, 1e-4f);
  EXPECT_EQ(pad.ly, 0.0f);
  EXPECT_FALSE(std::signbit(pad.ly));
}

TEST_F(SdlPads, SlotsAreStableThroughUnplugAndReplug) {
  start();
  for (int n = 0; n < 4; ++n) command("attach " + std::to_string(n) + " 0x2000 " + std::to_string(n + 1));
  EXPECT_EQ(ids(pads()), (std::vector<std::uint64_t>{0, 1, 2, 3}));

  command("button 3 start 1");
  command("detach 0");
  command("detach 2");
  const auto left = pads();
  ASSERT_EQ(ids(left), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(left[1].buttons, 128);  // pad 3 kept its slot and its state

  command("attach 4 0x2000 0x0010");
  EXPECT_EQ(ids(pads()), (std::vector<std::uint64_t>{0, 1, 3}));  // the lowest free slot
  command("attach 0 0x2000 1");                                   // the first one again
  EXPECT_EQ(ids(pads()), (std::vector<std::uint64_t>{0, 1, 2, 3}));

  command("attach 5 0x2000 0x0011");  // a fifth pad finds no slot
  EXPECT_EQ(pads().size(), 4u);
  command("detach 1");
  command("detach 3");
  command("detach 4");
  command("detach 0");
  command("detach 5");
  EXPECT_TRUE(pads().empty());
}

// A pad that arrived while every slot was taken shows in the first slot that frees up, with the
// state it has by then; a later one waits behind it.
TEST_F(SdlPads, APadWithoutASlotGetsTheNextFreedOne) {
  start();
  for (int n = 0; n < 4; ++n) command("attach " + std::to_string(n) + " 0x2300 " + std::to_string(n + 1));
  command("attach 4 0x2300 5");
  command("attach 5 0x2300 6");
  command("button 4 y 1");
  EXPECT_EQ(ids(pads()), (std::vector<std::uint64_t>{0, 1, 2, 3}));

  command("detach 2");
  auto list = pads();
  ASSERT_EQ(ids(list), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(list[2].buttons, 8);  // pad 4, its button held

  command("detach 5");  // leaves while waiting
  command("detach 0");
  EXPECT_EQ(ids(pads()), (std::vector<std::uint64_t>{1, 2, 3}));
  command("attach 6 0x2300 7");
  EXPECT_EQ(ids(pads()), (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

TEST_F(SdlPads, AReplugStartsFromRest) {
  start();
  command("attach 0 0x2100 1");
  command("axis 0 lx -1");
  command("button 0 a 1");
  EXPECT_EQ(only_pad().buttons, 1);
  command("detach 0");
  EXPECT_TRUE(pads().empty());
  command("attach 0 0x2100 1");
  const auto pad = only_pad();
  EXPECT_EQ(pad.id, 0u);
  EXPECT_EQ(pad.buttons, 0);
  EXPECT_EQ(pad.lx, 0.0f);
}

// SDL may announce a device twice, or the removal of one it never announced.
TEST_F(SdlPads, RepeatedAddsAndUnknownRemovalsChangeNothing) {
  start();
  command("attach 0 0x2200 1");
  command("attach 1 0x2200 2");
  ASSERT_EQ(ids(pads()), (std::vector<std::uint64_t>{0, 1}));
  command("button 1 x 1");

  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEADDED;
  event.cdevice.which = 1;  // the device index of the second pad
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  event.type = SDL_CONTROLLERDEVICEREMOVED;
  event.cdevice.which = 9999;  // no such instance
  ASSERT_EQ(SDL_PushEvent(&event), 1);

  const auto list = pads();
  ASSERT_EQ(ids(list), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(list[1].buttons, 4);
}

class SdlPadsWithMapping : public SdlPads {
 protected:
  void TearDown() override { unsetenv("SDL_GAMECONTROLLERCONFIG"); }

  // A mapping for the pad 0x3000/1 that swaps the south and east buttons.
  static void set_mapping() {
    const std::string mapping = virtual_pad_guid(0x3000, 1) +
                                ",Test Mapping,a:b1,b:b0,x:b2,y:b3,back:b4,guide:b5,start:b6,leftx:a0,lefty:a1,"
                                "dpup:-a2,dpdown:+a2,platform:Linux,";
    setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
  }

  void check_names() {
    const auto list = pads();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Test Mapping");
    EXPECT_EQ(list[1].name, "Xbox Controller");  // no mapping for this one
    command("button 0 a 1");
    EXPECT_EQ(pads()[0].buttons, 2);  // the mapping's layout: joystick button 0 is east
  }
};

TEST_F(SdlPadsWithMapping, AMappingFromTheEnvironmentNamesThePad) {
  set_mapping();
  start();
  command("attach 0 0x3000 1");
  command("attach 1 0x3000 2");
  check_names();
}

// Pads that are there before SDL starts are told apart the same way.
TEST_F(SdlPadsWithMapping, PadsPresentAtStartAreNamedTheSameWay) {
  set_mapping();
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  command("attach 0 0x3000 1");
  command("attach 1 0x3000 2");
  start();
  check_names();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(SdlPads, APadPresentAtStartWithoutMappingIsTheDefault) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  command("attach 0 0x3100 1");
  start();
  EXPECT_EQ(only_pad().name, "Xbox Controller");
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// The mapping puts the d-pad's up and down on the two halves of a joystick axis: they become
// d-pad buttons, pressed at 0.75 and released at 0.65.
TEST_F(SdlPadsWithMapping, ADpadOnAnAxisBecomesDpadButtons) {
  set_mapping();
  start();
  command("attach 0 0x3000 1");
  struct Step {
    const char* rx;  // the pad's third axis, which the driver calls rx
    std::uint16_t mask;
  };
  const Step steps[] = {
      {"0", 0}, {"-0.8", 2048}, {"-0.7", 2048}, {"-0.6", 0}, {"-0.74", 0}, {"0.8", 4096}, {"1", 4096}, {"0", 0},
  };
  for (const auto& s : steps) {
    command(std::string("axis 0 rx ") + s.rx);
    EXPECT_EQ(only_pad().buttons, s.mask) << "at " << s.rx;
  }
}

}  // namespace
}  // namespace zephrik::sdl::testing
