/*
 * Parses SDL game-controller mapping texts: it splits off the bindings after the GUID and name,
 * pulls out the standard buttons bound to a span of a joystick axis, reads the name field, and
 * scales raw axis values to -1..1. axis_buttons walks the fields from binding_fields, looks each
 * key up through button_role in k_button_roles, and keeps a field only when its input also reads
 * as an axis span.
 */
#include "sdl/sdl_mapping.hpp"

#include <charconv>
#include <string>

namespace zephrik::sdl {
namespace {

// The fields of a mapping text after its GUID and name.
std::vector<std::string_view> binding_fields(std::string_view mapping) {
  std::vector<std::string_view> fields;
  std::string_view rest = without_guid(mapping);
  const std::size_t name_end = rest.find(',');
  // With no comma after the name the mapping has no bindings and the result stays empty.
  rest = name_end == std::string_view::npos ? std::string_view() : rest.substr(name_end + 1);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    fields.push_back(rest.substr(0, comma));
    // A trailing comma empties `rest` and ends the loop without adding an empty field, while ",,"
    // in the middle yields one.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return fields;
}

// "a3", "+a3", "-a3", with an optional trailing "~": the axis and the span it drives.
bool parse_axis_input(std::string_view text, int& axis, gamepad::AxisSpan& span) {
  // A bare "a3" covers the whole axis, "+a3" gives 0..1 and "-a3" gives 0..-1; a trailing "~" then
  // swaps the ends, so "a3~" gives 1..-1 and "-a1~" gives -1..0.
  span = {-1.0f, 1.0f};
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    span = {0.0f, text.front() == '+' ? 1.0f : -1.0f};
    text.remove_prefix(1);
  }
  const bool reversed = !text.empty() && text.back() == '~';
  if (reversed) text.remove_suffix(1);
  // At least "a" and one digit must remain.
  if (text.size() < 2 || text.front() != 'a') return false;
  text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), axis);
  // The number must use up the whole rest, so "a3x" fails, and "a-1" parses but is refused.
  if (ec != std::errc() || end != text.data() + text.size() || axis < 0) return false;
  if (reversed) std::swap(span.from, span.to);
  return true;
}

}  // namespace

const ButtonRole* button_role(SDL_GameControllerButton button) {
  for (const auto& entry : k_button_roles) {
    if (entry.sdl == button) return &entry;
  }
  return nullptr;
}

std::vector<AxisButton> axis_buttons(std::string_view mapping) {
  std::vector<AxisButton> out;
  for (std::string_view field : binding_fields(mapping)) {
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string key(field.substr(0, colon));
    // Unknown keys and axis names such as "leftx" give SDL_CONTROLLER_BUTTON_INVALID, which has no
    // role, so only standard buttons are kept.
    const ButtonRole* role = button_role(SDL_GameControllerGetButtonFromString(key.c_str()));
    AxisButton binding{};
    if (role && parse_axis_input(field.substr(colon + 1), binding.axis, binding.span)) {
      binding.role = role->role;
      out.push_back(binding);
    }
  }
  return out;
}

std::string_view without_guid(std::string_view mapping) {
  const std::size_t comma = mapping.find(',');
  return comma == std::string_view::npos ? std::string_view() : mapping.substr(comma + 1);
}

std::string_view mapping_name_field(std::string_view mapping) {
  std::string_view rest = without_guid(mapping);
  return rest.substr(0, rest.find(','));
}

float axis_fraction(Sint16 raw) {
  // Each sign gets its own divisor, so 32767 gives 1.0 and -32768 gives -1.0.
  return raw >= 0 ? static_cast<float>(raw) / 32767.0f : static_cast<float>(raw) / 32768.0f;
}

}  // namespace zephrik::sdl
