#pragma once
// The window definition's switches as Qt expresses them: window flags and window states.
#include <Qt>

#include "core/context/app_context.hpp"

namespace zephrik::qt {

// The flags of a top-level window made from `def`: frame, title-bar buttons, stacking, focus.
// A definition with every switch at its default gives plain Qt::Window.
Qt::WindowFlags window_flags(const WindowDefinition& def);

// The state the window is shown in: full screen, maximised, or neither.
Qt::WindowStates window_states(const WindowDefinition& def);

}  // namespace zephrik::qt
