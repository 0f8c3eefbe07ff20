#include "sdl/sdl_gamepad_library.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>

namespace zephrik::sdl {
namespace {

using gamepad::PadAxis;
using gamepad::PadButton;

// A text that SDL allocated.
struct SdlFree {
  void operator()(char* text) const { SDL_free(text); }
};
using SdlText = std::unique_ptr<char, SdlFree>;

std::string_view view(const SdlText& text) { return text ? std::string_view(text.get()) : std::string_view(); }

// Lower-case GUID text with the CRC field (bytes 2 and 3) cleared, as SDL files mappings.
std::string filed_guid(std::string_view mapping) {
  std::string guid(mapping.substr(0, mapping.find(',')));
  for (char& c : guid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (guid.size() == 32) guid.replace(4, 4, "0000");
  return guid;
}

// The GUIDs of the mappings given in SDL_GAMECONTROLLERCONFIG (one mapping a line).
std::set<std::string> environment_guids() {
  std::set<std::string> guids;
  const char* config = SDL_GetHint(SDL_HINT_GAMECONTROLLERCONFIG);
  std::string_view rest = config ? config : "";
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    if (!line.empty() && line.front() != '#') guids.insert(filed_guid(line));
  }
  return guids;
}

// How many of SDL's mappings it loaded from its database and the environment at start-up.
// SDL appends a mapping it makes up for a device (from what the device reports) to the end of
// its list the moment it first looks at the device, so for the devices present now such
// made-up ones already sit at the tail; they are counted off here.
int count_supplied_mappings() {
  std::vector<std::string> present;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SdlText mapping(SDL_GameControllerMappingForGUID(SDL_JoystickGetDeviceGUID(i)));
    if (mapping) present.emplace_back(without_guid(view(mapping)));
  }
  const std::set<std::string> from_environment = environment_guids();
  int count = SDL_GameControllerNumMappings();
  while (count > 0 && !present.empty()) {
    SdlText mapping(SDL_GameControllerMappingForIndex(count - 1));
    if (!mapping || from_environment.count(filed_guid(view(mapping)))) break;
    auto device = std::find(present.begin(), present.end(), without_guid(view(mapping)));
    if (device == present.end()) break;
    present.erase(device);
    --count;
  }
  return count;
}

std::uint32_t role_bit(PadButton role) { return 1u << gamepad::number(role); }

}  // namespace

SdlGamepadLibrary::~SdlGamepadLibrary() {
  for (auto& pad : pads_) {
    if (pad.controller) SDL_GameControllerClose(pad.controller);
  }
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

Result<void> SdlGamepadLibrary::start() {
  if (auto checked = gamepad::check_thresholds(gamepad::AnalogThresholds{}); !checked) return checked.error();
  // Fixed settings: SDL leaves the process's signals alone, reads pads whether or not a window
  // of ours has the focus, and names face buttons by position (A is the south one).
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0", SDL_HINT_OVERRIDE);
  // SDL loads its built-in mapping database and SDL_GAMECONTROLLERCONFIG here, and queues an
  // added event for every pad present.
  if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) return Error{SDL_GetError()};
  started_ = true;
  supplied_mappings_ = count_supplied_mappings();
  return {};
}

bool SdlGamepadLibrary::next_event() {
  SDL_Event event;
  if (!started_ || !SDL_PollEvent(&event)) return false;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      add(event.cdevice.which);  // a device index
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      remove(event.cdevice.which);  // an instance id
      break;
    case SDL_CONTROLLERDEVICEREMAPPED:
      remap(event.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      on_button(event.cbutton);
      break;
    case SDL_CONTROLLERAXISMOTION:
      on_axis(event.caxis);
      break;
    case SDL_JOYAXISMOTION:
      on_joystick_axis(event.jaxis);
      break;
    default:
      break;
  }
  return true;
}

void SdlGamepadLibrary::add(int device_index) {
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device_index);
  if (instance < 0) return;  // gone
  const auto slot = slots_.claim(instance);
  if (!slot) return;  // a repeat, or no room: then it waits for a slot
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) {
    slots_.release(instance);
    offer_free_slots();
    return;
  }
  pads_[*slot] = OpenPad{controller, {}, 0};
  tracker_.connect(*slot, false, "");
  load(*slot);
}

void SdlGamepadLibrary::remove(SDL_JoystickID instance) {
  const auto slot = slots_.release(instance);
  if (!slot) return;  // not one of ours, or one still waiting
  SDL_GameControllerClose(pads_[*slot].controller);
  pads_[*slot] = OpenPad{};
  tracker_.disconnect(*slot);
  offer_free_slots();
}

void SdlGamepadLibrary::offer_free_slots() {
  while (const auto waiting = slots_.next_waiting()) {
    int device = -1;
    for (int i = 0; i < SDL_NumJoysticks() && device < 0; ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == *waiting) device = i;
    }
    if (device < 0) {
      slots_.release(*waiting);  // gone; its removal is on its way
      continue;
    }
    add(device);
  }
}

void SdlGamepadLibrary::remap(SDL_JoystickID instance) {
  if (const auto slot = slots_.find(instance)) load(*slot);
}

void SdlGamepadLibrary::load(std::size_t slot) {
  OpenPad& pad = pads_[slot];
  SDL_GameController* controller = pad.controller;
  SdlText mapping(SDL_GameControllerMapping(controller));
  pad.axis_buttons = axis_buttons(view(mapping));
  pad.axis_button_roles = 0;
  for (const auto& binding : pad.axis_buttons) pad.axis_button_roles |= role_bit(binding.role);

  const char* name = SDL_GameControllerName(controller);
  tracker_.set_mapping(slot, runs_default_mapping(view(mapping)), name ? name : "");

  for (const auto& entry : k_button_roles) {
    if ((pad.axis_button_roles & role_bit(entry.role)) != 0) continue;
    tracker_.set_button(slot, entry.role, SDL_GameControllerGetButton(controller, entry.sdl) != 0);
  }
  for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
    const auto which = static_cast<SDL_GameControllerAxis>(axis);
    if (SDL_GameControllerHasAxis(controller, which))
      set_controller_axis(slot, which, SDL_GameControllerGetAxis(controller, which));
  }
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
  for (const auto& binding : pad.axis_buttons) {
    if (binding.axis < SDL_JoystickNumAxes(joystick))
      set_axis_button(slot, binding, SDL_JoystickGetAxis(joystick, binding.axis));
  }
}

bool SdlGamepadLibrary::runs_default_mapping(std::string_view mapping) const {
  if (mapping.empty()) return true;
  if (mapping_name_field(mapping) == "*") return true;  // SDL's generic made-up mapping
  const std::string_view own = without_guid(mapping);
  const int count = SDL_GameControllerNumMappings();
  for (int i = supplied_mappings_; i < count; ++i) {
    SdlText made_up(SDL_GameControllerMappingForIndex(i));
    if (made_up && without_guid(view(made_up)) == own) return true;
  }
  return false;
}

void SdlGamepadLibrary::on_button(const SDL_ControllerButtonEvent& event) {
  const auto slot = slots_.find(event.which);
  const ButtonRole* role = button_role(static_cast<SDL_GameControllerButton>(event.button));
  if (!slot || !role || (pads_[*slot].axis_button_roles & role_bit(role->role)) != 0) return;
  tracker_.set_button(*slot, role->role, event.state == SDL_PRESSED);
}

void SdlGamepadLibrary::on_axis(const SDL_ControllerAxisEvent& event) {
  if (const auto slot = slots_.find(event.which))
    set_controller_axis(*slot, static_cast<SDL_GameControllerAxis>(event.axis), event.value);
}

void SdlGamepadLibrary::on_joystick_axis(const SDL_JoyAxisEvent& event) {
  const auto slot = slots_.find(event.which);
  if (!slot) return;
  for (const auto& binding : pads_[*slot].axis_buttons) {
    if (binding.axis == event.axis) set_axis_button(*slot, binding, event.value);
  }
}

void SdlGamepadLibrary::set_controller_axis(std::size_t slot, SDL_GameControllerAxis axis, Sint16 value) {
  // SDL's y axes grow downwards; ours grow with the stick pushed up. 0 stays +0.
  const auto up = [](Sint16 v) { return v == 0 ? 0.0f : -axis_fraction(v); };
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return tracker_.set_axis(slot, PadAxis::left_x, axis_fraction(value));
    case SDL_CONTROLLER_AXIS_LEFTY:
      return tracker_.set_axis(slot, PadAxis::left_y, up(value));
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return tracker_.set_axis(slot, PadAxis::right_x, axis_fraction(value));
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return tracker_.set_axis(slot, PadAxis::right_y, up(value));
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:  // 0..32767
      return tracker_.set_analog_button(slot, PadButton::left_trigger, std::max(0.0f, axis_fraction(value)));
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return tracker_.set_analog_button(slot, PadButton::right_trigger, std::max(0.0f, axis_fraction(value)));
    default:
      return;
  }
}

void SdlGamepadLibrary::set_axis_button(std::size_t slot, const AxisButton& binding, Sint16 value) {
  tracker_.set_analog_button(slot, binding.role, gamepad::span_value(axis_fraction(value), binding.span));
}

}  // namespace zephrik::sdl
