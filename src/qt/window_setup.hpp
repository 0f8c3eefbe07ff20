#pragma once
// The window made from its definition: the definition's switches as Qt expresses them (window
// flags and states, size limits, the page's background, where the window's web storage lives),
// and the window and web view set up from them.
#include <QColor>
#include <QPointer>
#include <QSize>
#include <Qt>

#include <cstdint>
#include <optional>
#include <string>

#include "core/context/app_context.hpp"

class QMainWindow;
class QWebEnginePage;
class QWebEngineView;

namespace zephrik::qt {

// The flags of a top-level window made from `def`: frame, title-bar buttons, stacking, focus,
// shadow. A definition with every switch at its default gives plain Qt::Window.
Qt::WindowFlags window_flags(const WindowDefinition& def);

// The state the window is shown in: full screen, maximised, or neither.
Qt::WindowStates window_states(const WindowDefinition& def);

// The window's smallest and largest size. Each given width or height limits that dimension alone;
// the others stay at Qt's own limits (0 and QWIDGETSIZE_MAX). A window that is not resizable has
// its size as both.
struct SizeLimits {
  QSize min;
  QSize max;
  bool operator==(const SizeLimits&) const = default;
};
SizeLimits size_limits(const WindowDefinition& def);

// The colour the page is drawn on: the definition's background colour, else transparent for a
// transparent window, else none (the web view's own white).
std::optional<QColor> page_background(const WindowDefinition& def);

// Where the window's web storage lives: in the program's one named profile, shared by every such
// window; nowhere (an off-the-record profile, for a private window); or in a folder of its own.
struct ProfileStorage {
  enum class Kind : std::uint8_t { shared, off_the_record, own_folder };
  Kind kind = Kind::shared;
  std::string folder;  // for own_folder
  bool operator==(const ProfileStorage&) const = default;
};
ProfileStorage profile_storage(const WindowDefinition& def);

// A top-level window made from the definition, not yet shown.
QMainWindow* make_window(const WindowDefinition& def, const std::optional<Image>& icon);

// The definition's switches that Qt keeps per page and per view: the page's background, scripts
// off, and whether the view takes drops.
void apply_web_view_switches(QWebEnginePage& page, QWebEngineView& view, const WindowDefinition& def);

// Shows the window if the definition makes it visible, in front when it takes the focus.
void show_window(QMainWindow& window, const WindowDefinition& def);

// A page's full-screen request turns its window full screen or back.
void follow_full_screen(QWebEnginePage& page, QPointer<QMainWindow> window);

}  // namespace zephrik::qt
