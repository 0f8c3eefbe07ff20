#pragma once
// The gamepad layer on SDL2's game-controller API. Use it on one thread only: it starts SDL's
// game-controller part, drains SDL's event queue and keeps up to four pads in stable slots; a pad
// that arrives while they are all taken gets the next one that frees up.
//
// A pad runs under the default mapping (and is called "Xbox Controller") when neither SDL's
// built-in database nor SDL_GAMECONTROLLERCONFIG had a mapping for it, so that SDL made one up:
// its generic one, named "*", or one built from what the device reports, which SDL appends to
// its mapping list behind the ones it loaded at start-up. We note where the loaded ones end and
// look up a pad's mapping in the part behind. (A mapping that a program adds through SDL's API
// later lands there too; this program adds none.)
#include <array>
#include <cstdint>
#include <vector>

#include <SDL.h>

#include "core/gamepad/gamepad_library.hpp"
#include "core/gamepad/pad_tracker.hpp"
#include "core/gamepad/slot_table.hpp"
#include "sdl/sdl_mapping.hpp"

namespace zephrik::sdl {

class SdlGamepadLibrary final : public gamepad::GamepadLibrary {
 public:
  SdlGamepadLibrary() = default;
  SdlGamepadLibrary(const SdlGamepadLibrary&) = delete;
  SdlGamepadLibrary& operator=(const SdlGamepadLibrary&) = delete;
  ~SdlGamepadLibrary() override;

  std::string_view name() const override { return "SDL"; }
  Result<void> start() override;
  bool next_event() override;

  const gamepad::PadTracker& state() const override { return tracker_; }

 private:
  struct OpenPad {
    SDL_GameController* controller = nullptr;
    std::vector<AxisButton> axis_buttons;  // read from joystick axes, not from SDL's buttons
    std::uint32_t axis_button_roles = 0;   // bit n: button number n is one of them
  };

  void add(int device_index);
  void remove(SDL_JoystickID instance);
  void remap(SDL_JoystickID instance);
  // Gives the free slots to pads that arrived while every slot was taken and are still there.
  void offer_free_slots();
  void on_button(const SDL_ControllerButtonEvent& event);
  void on_axis(const SDL_ControllerAxisEvent& event);
  void on_joystick_axis(const SDL_JoyAxisEvent& event);

  // Reads the pad's mapping and its whole present state into the tracker.
  void load(std::size_t slot);
  void set_controller_axis(std::size_t slot, SDL_GameControllerAxis axis, Sint16 value);
  void set_axis_button(std::size_t slot, const AxisButton& binding, Sint16 value);
  // Whether `mapping` (the pad's mapping text, empty when it has none) is one SDL made up.
  bool runs_default_mapping(std::string_view mapping) const;

  bool started_ = false;
  int supplied_mappings_ = 0;  // SDL's mapping list holds those first, then the ones it made up
  gamepad::SlotTable slots_;
  gamepad::PadTracker tracker_;
  std::array<OpenPad, gamepad::k_max_pads> pads_{};
};

}  // namespace zephrik::sdl
