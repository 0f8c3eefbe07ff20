/*
 * Finds the first configured window with the given label, or null.
 */
#include "core/context/app_context.hpp"

namespace zephrik {

const WindowDefinition* AppContext::window(std::string_view label) const {
  for (const auto& w : config.app.windows)
    if (w.label == label) return &w;
  return nullptr;
}

}  // namespace zephrik
