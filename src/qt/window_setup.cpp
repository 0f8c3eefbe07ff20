#include "qt/window_setup.hpp"

#include <QWidget>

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
  if (!def.shadow) flags |= Qt::NoDropShadowWindowHint;
  return flags;
}

Qt::WindowStates window_states(const WindowDefinition& def) {
  Qt::WindowStates states = Qt::WindowNoState;
  if (def.fullscreen) states |= Qt::WindowFullScreen;
  if (def.maximized) states |= Qt::WindowMaximized;
  return states;
}

SizeLimits size_limits(const WindowDefinition& def) {
  const QSize size(static_cast<int>(def.width), static_cast<int>(def.height));
  if (!def.resizable) return {size, size};
  auto limit = [](const std::optional<double>& given, int otherwise) {
    return given ? static_cast<int>(*given) : otherwise;
  };
  return {QSize(limit(def.min_width, 0), limit(def.min_height, 0)),
          QSize(limit(def.max_width, QWIDGETSIZE_MAX), limit(def.max_height, QWIDGETSIZE_MAX))};
}

std::optional<QColor> page_background(const WindowDefinition& def) {
  if (def.background_color) {
    const auto& c = *def.background_color;
    return QColor(c.r, c.g, c.b, c.a);
  }
  if (def.transparent) return QColor(Qt::transparent);
  return std::nullopt;
}

ProfileStorage profile_storage(const WindowDefinition& def) {
  // A private window keeps nothing, whatever folder it names.
  if (def.incognito) return {ProfileStorage::Kind::off_the_record, {}};
  if (def.data_directory) return {ProfileStorage::Kind::own_folder, *def.data_directory};
  return {};
}

}  // namespace zephrik::qt
