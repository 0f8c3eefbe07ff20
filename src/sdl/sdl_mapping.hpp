#pragma once
// What we read out of SDL's game-controller mapping texts ("GUID,name,a:b0,dpup:-a1,...").
#include <string_view>
#include <vector>

#include <SDL.h>

#include "core/gamepad/pad_controls.hpp"
#include "core/gamepad/pad_filters.hpp"

namespace zephrik::sdl {

// SDL's standard buttons in the roles of our button numbers; SDL's other buttons (paddles,
// touchpad, misc) have none.
struct ButtonRole {
  SDL_GameControllerButton sdl;
  gamepad::PadButton role;
};
inline constexpr ButtonRole k_button_roles[] = {
    {SDL_CONTROLLER_BUTTON_A, gamepad::PadButton::south},
    {SDL_CONTROLLER_BUTTON_B, gamepad::PadButton::east},
    {SDL_CONTROLLER_BUTTON_X, gamepad::PadButton::west},
    {SDL_CONTROLLER_BUTTON_Y, gamepad::PadButton::north},
    {SDL_CONTROLLER_BUTTON_BACK, gamepad::PadButton::select},
    {SDL_CONTROLLER_BUTTON_GUIDE, gamepad::PadButton::mode},
    {SDL_CONTROLLER_BUTTON_START, gamepad::PadButton::start},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, gamepad::PadButton::left_stick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, gamepad::PadButton::right_stick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, gamepad::PadButton::left_shoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, gamepad::PadButton::right_shoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, gamepad::PadButton::dpad_up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, gamepad::PadButton::dpad_down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, gamepad::PadButton::dpad_left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, gamepad::PadButton::dpad_right},
};
const ButtonRole* button_role(SDL_GameControllerButton button);

// A standard button that the mapping puts on a span of a joystick axis ("dpup:-a1", "a:+a2",
// "x:a3~"). SDL presses such a button at the span's midpoint; we read it as an analog button.
struct AxisButton {
  gamepad::PadButton role;
  int axis;  // the joystick's axis
  gamepad::AxisSpan span;
};
std::vector<AxisButton> axis_buttons(std::string_view mapping);

// A mapping text without its GUID: name and bindings.
std::string_view without_guid(std::string_view mapping);
// The mapping's name ("*" for the ones SDL makes up and names after the device).
std::string_view mapping_name_field(std::string_view mapping);

// -32768..32767 to -1..1, both ends reached, 0 to 0.
float axis_fraction(Sint16 raw);

}  // namespace zephrik::sdl
