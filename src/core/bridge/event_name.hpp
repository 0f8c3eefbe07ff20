#pragma once
// The rule every event name follows, for emissions from the program and from pages alike.
#include <string_view>

namespace zephrik::bridge {

// Event names may hold only letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

// The refusal of a name that breaks the rule.
inline constexpr std::string_view k_event_name_rule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

}  // namespace zephrik::bridge
