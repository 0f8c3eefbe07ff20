// The window definition's switches as the Qt window flags and states the window is made with.
#include <gtest/gtest.h>

#include <functional>

#include "config/app_config.hpp"
#include "core/context/app_context.hpp"
#include "core/context/asset_table.hpp"
#include "qt/window_setup.hpp"

namespace zephrik::qt {
namespace {

struct SwitchCase {
  const char* what;
  std::function<void(WindowDefinition&)> change;
  Qt::WindowFlags flags;
  Qt::WindowStates states = Qt::WindowNoState;
};

constexpr auto k_buttons_by_name = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint;

TEST(WindowSetup, EachSwitchReachesTheFlagsOrStates) {
  const SwitchCase cases[] = {
      {"all defaults", [](WindowDefinition&) {}, Qt::Window},
      {"not decorated", [](WindowDefinition& d) { d.decorations = false; }, Qt::Window | Qt::FramelessWindowHint},
      {"not maximizable", [](WindowDefinition& d) { d.maximizable = false; },
       k_buttons_by_name | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint},
      {"not minimizable", [](WindowDefinition& d) { d.minimizable = false; },
       k_buttons_by_name | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint},
      {"not closable", [](WindowDefinition& d) { d.closable = false; },
       k_buttons_by_name | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint},
      {"no buttons",
       [](WindowDefinition& d) { d.maximizable = d.minimizable = d.closable = false; }, k_buttons_by_name},
      {"always on top", [](WindowDefinition& d) { d.always_on_top = true; }, Qt::Window | Qt::WindowStaysOnTopHint},
      {"always at the bottom", [](WindowDefinition& d) { d.always_on_bottom = true; },
       Qt::Window | Qt::WindowStaysOnBottomHint},
      {"not focusable", [](WindowDefinition& d) { d.focusable = false; },
       Qt::Window | Qt::WindowDoesNotAcceptFocus},
      {"full screen", [](WindowDefinition& d) { d.fullscreen = true; }, Qt::Window, Qt::WindowFullScreen},
      {"maximized", [](WindowDefinition& d) { d.maximized = true; }, Qt::Window, Qt::WindowMaximized},
      {"frameless, on top, maximized and full screen",
       [](WindowDefinition& d) {
         d.decorations = false;
         d.always_on_top = true;
         d.maximized = d.fullscreen = true;
       },
       Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, Qt::WindowFullScreen | Qt::WindowMaximized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowDefinition def;
    c.change(def);
    EXPECT_EQ(window_flags(def), c.flags);
    EXPECT_EQ(window_states(def), c.states);
  }
}

TEST(WindowSetup, TheMainWindowIsAPlainWindowInNoState) {
  const auto context = build_app_context(embedded_asset_table());
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  const auto& main = context.config.app.windows[0];
  EXPECT_EQ(window_flags(main), Qt::Window);
  EXPECT_EQ(window_states(main), Qt::WindowNoState);
}

}  // namespace
}  // namespace zephrik::qt
