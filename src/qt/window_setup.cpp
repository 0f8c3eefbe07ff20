/*
 * Turns a window definition into Qt's terms and builds the window from it. The helpers for flags,
 * states, size limits, background and storage read only the definition. make_window applies them
 * to a new top-level window that is not yet shown. apply_web_view_switches sets up its page and
 * view, show_window shows it, and follow_full_screen keeps the window in step with the page's
 * full-screen requests.
 */
#include "qt/window_setup.hpp"

#include <QChildEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include "qt/qt_text.hpp"

namespace zephrik::qt {

Qt::WindowFlags window_flags(const WindowDefinition& def) {
  Qt::WindowFlags flags = Qt::Window;
  if (!def.decorations) flags |= Qt::FramelessWindowHint;
  // Leaving a title-bar button out needs the buttons named one by one.
  if (!def.maximizable || !def.minimizable || !def.closable) {
    // CustomizeWindowHint drops the default buttons, so the title and system menu are added back
    // and each allowed button is named; a window that is not closable keeps minimise and maximise
    // but loses close.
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
  // The doubles are truncated to int: a width of 800.7 gives 800.
  const QSize size(static_cast<int>(def.width), static_cast<int>(def.height));
  // The given minimum and maximum are ignored here.
  if (!def.resizable) return {size, size};
  auto limit = [](const std::optional<double>& given, int otherwise) {
    return given ? static_cast<int>(*given) : otherwise;
  };
  // With only min_width 300 given, the minimum is 300x0 and the maximum is QWIDGETSIZE_MAX in both
  // dimensions.
  return {QSize(limit(def.min_width, 0), limit(def.min_height, 0)),
          QSize(limit(def.max_width, QWIDGETSIZE_MAX), limit(def.max_height, QWIDGETSIZE_MAX))};
}

std::optional<QColor> page_background(const WindowDefinition& def) {
  // A given colour wins over transparency.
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

namespace {

// The window's size and its limits. Qt says "not resizable" as a window whose minimum and maximum
// are its size.
void apply_size(QMainWindow& window, const WindowDefinition& def) {
  window.resize(static_cast<int>(def.width), static_cast<int>(def.height));
  const auto limits = size_limits(def);
  window.setMinimumSize(limits.min);
  window.setMaximumSize(limits.max);
}

// The window's place: where the definition puts it, else centred on the primary screen if asked.
void apply_position(QMainWindow& window, const WindowDefinition& def) {
  // Both coordinates are needed; x alone falls through to centring, if that is asked for.
  if (def.x && def.y) {
    window.move(static_cast<int>(*def.x), static_cast<int>(*def.y));
  } else if (def.center) {
    if (auto* screen = QGuiApplication::primaryScreen()) {
      // The rectangle is the widget's size without its frame, so the frame is left out of the
      // centring.
      QRect frame(QPoint(), window.size());
      frame.moveCenter(screen->availableGeometry().center());
      window.move(frame.topLeft());
    }
  }
}

QIcon window_icon(const Image& icon) {
  // This QImage only wraps icon.rgba's bytes; copy() gives the pixmap pixels of its own, so the
  // icon does not depend on the Image staying alive.
  QImage image(icon.rgba.data(), static_cast<int>(icon.width), static_cast<int>(icon.height), QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

// Keeps drops out of a web view. The widget that draws the page is a child of the view that takes
// drops of its own and may be made again later; each child is told not to as it is polished.
class RefuseDrops final : public QObject {
 public:
  explicit RefuseDrops(QWidget& view) : QObject(&view) {
    view.setAcceptDrops(false);
    // This covers the children that exist now; the filter covers the ones polished later.
    for (auto* child : view.findChildren<QWidget*>()) child->setAcceptDrops(false);
    view.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished)
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) child->setAcceptDrops(false);
    // Returning false lets every event go on to the view as usual.
    return false;
  }
};

}  // namespace

QMainWindow* make_window(const WindowDefinition& def, const std::optional<Image>& icon) {
  auto* window = new QMainWindow(nullptr, window_flags(def));
  // Closing the window only hides it; whoever holds the pointer decides when it is deleted.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(qs(def.title));
  apply_size(*window, def);
  apply_position(*window, def);
  window->setWindowState(window_states(def));
  if (!def.focus) window->setAttribute(Qt::WA_ShowWithoutActivating);
  if (def.transparent) window->setAttribute(Qt::WA_TranslucentBackground);
  if (icon) window->setWindowIcon(window_icon(*icon));
  return window;
}

void apply_web_view_switches(QWebEnginePage& page, QWebEngineView& view, const WindowDefinition& def) {
  if (auto color = page_background(def)) page.setBackgroundColor(*color);
  if (def.transparent) view.setAttribute(Qt::WA_TranslucentBackground);
  if (def.javascript_disabled) page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  // The filter is the view's child and goes when the view goes.
  if (!def.drag_drop) new RefuseDrops(view);
}

void show_window(QMainWindow& window, const WindowDefinition& def) {
  if (!def.visible) return;
  window.show();
  if (def.focus) {
    window.raise();
    window.activateWindow();
  }
}

void follow_full_screen(QWebEnginePage& page, QPointer<QMainWindow> window) {
  // The page owns the connection, so it ends with the page; the QPointer turns null once the
  // window is deleted.
  QObject::connect(&page, &QWebEnginePage::fullScreenRequested, &page, [window](QWebEngineFullScreenRequest request) {
    // The request is accepted even if the window is gone, so the page still changes its own
    // full-screen state.
    request.accept();
    if (!window) return;
    if (request.toggleOn())
      window->showFullScreen();
    else
      window->showNormal();
  });
}

}  // namespace zephrik::qt
