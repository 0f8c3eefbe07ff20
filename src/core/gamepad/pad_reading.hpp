#pragma once
// Reading pad records out of the gamepad layer.
#include <cstdint>
#include <string_view>

#include "core/gamepad/pad_state.hpp"
#include "core/gamepad/pad_tracker.hpp"

namespace zephrik::gamepad {

// The name of every pad that runs under the library's default mapping.
inline constexpr std::string_view k_default_pad_name = "Xbox Controller";

// The record of the connected pad in slot `id`, as the gamepad layer's state holds it.
PadState read_pad_state(std::uint64_t id, const PadTracker& state);

// The records of the connected pads among the first k_max_pads slots, in slot order.
PadList collect_pads(const PadTracker& state);

// Ascending by id, stable.
void sort_pads_by_id(PadList& pads);

}  // namespace zephrik::gamepad
