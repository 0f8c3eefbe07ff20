#include "qt/window_setup.hpp"

namespace zephrik::qt {

Qt::WindowFlags window_flags(const WindowDefinition& def) {
  Qt::WindowFlags flags = Qt::Window;
  if (!def.decorations) flags |= Qt::FramelessWindowHint;
  // Leaving a title-bar button out needs the buttons named one by one.
  if (!def.maximizable || !def.minimizable || !def.closable) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (def.minimizable) flags |= Qt::WindowMinimizeButtonHint;
    if (def.maximizable) flags |= Qt::WindowMaximizeButtonHint;
    if (def.closable) flags |= Qt::WindowCloseButtonHint;
  }
  if (def.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (def.always_on_bottom) flags |= Qt::WindowStaysOnBottomHint;
  if (!def.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
  return flags;
}

Qt::WindowStates window_states(const WindowDefinition& def) {
  Qt::WindowStates states = Qt::WindowNoState;
  if (def.fullscreen) states |= Qt::WindowFullScreen;
  if (def.maximized) states |= Qt::WindowMaximized;
  return states;
}

}  // namespace zephrik::qt
