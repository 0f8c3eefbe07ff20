// The window definition's switches as Qt takes them: the window's flags, states and size limits,
// the page's background and where the window's web storage lives.
#include <gtest/gtest.h>

#include <QWidget>

#include <functional>

#include "config/app_config.hpp"
#include "core/context/app_context.hpp"
#include "core/context/asset_table.hpp"
#include "qt/window_setup.hpp"

namespace zephrik::qt {
namespace {

// One case: a change to a fresh default definition, and the flags and states it must give. The
// states default to none, so most cases name only the flags.
struct SwitchCase {
  const char* what;
  std::function<void(WindowDefinition&)> change;
  Qt::WindowFlags flags;
  Qt::WindowStates states = Qt::WindowNoState;
};

// The expected base once any title-bar button is turned off. The window then customizes its hints,
// so each button still allowed must appear by name. With all three allowed, the expectation is
// plain Qt::Window, with no hints at all.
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
      {"no buttons", [](WindowDefinition& d) { d.maximizable = d.minimizable = d.closable = false; },
       k_buttons_by_name},
      {"always on top", [](WindowDefinition& d) { d.always_on_top = true; }, Qt::Window | Qt::WindowStaysOnTopHint},
      {"always at the bottom", [](WindowDefinition& d) { d.always_on_bottom = true; },
       Qt::Window | Qt::WindowStaysOnBottomHint},
      {"not focusable", [](WindowDefinition& d) { d.focusable = false; }, Qt::Window | Qt::WindowDoesNotAcceptFocus},
      {"full screen", [](WindowDefinition& d) { d.fullscreen = true; }, Qt::Window, Qt::WindowFullScreen},
      {"maximized", [](WindowDefinition& d) { d.maximized = true; }, Qt::Window, Qt::WindowMaximized},
      {"no shadow", [](WindowDefinition& d) { d.shadow = false; }, Qt::Window | Qt::NoDropShadowWindowHint},
      {"frameless, on top, maximized and full screen",
       [](WindowDefinition& d) {
         // Both state bits are expected together, WindowFullScreen and WindowMaximized, while the
         // flags keep the frameless and on-top hints.
         d.decorations = false;
         d.always_on_top = true;
         d.maximized = d.fullscreen = true;
       },
       Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, Qt::WindowFullScreen | Qt::WindowMaximized},
  };
  // Each case gets its own default definition, so no change carries over into the next case.
  for (const auto& c : cases) {
    // Any failure inside the loop is reported with the case's text, so the failing case can be
    // told apart.
    SCOPED_TRACE(c.what);
    WindowDefinition def;
    c.change(def);
    EXPECT_EQ(window_flags(def), c.flags);
    EXPECT_EQ(window_states(def), c.states);
  }
}

// A change to the default definition and what the function under test reads from the result.
template <typename T>
struct ReadCase {
  const char* what;
  std::function<void(WindowDefinition&)> change;
  // Compared with EXPECT_EQ, so T must support ==.
  T want;
};

// N is deduced from the array reference, and `read` may be any callable that takes a definition,
// such as a free function passed by name.
template <typename T, std::size_t N, typename Read>
void expect_each(const ReadCase<T> (&cases)[N], Read read) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowDefinition def;
    c.change(def);
    EXPECT_EQ(read(def), c.want);
  }
}

// Qt's value for a dimension with no maximum. An unset maximum is expected to come out as this,
// and an unset minimum as 0.
constexpr int k_none = QWIDGETSIZE_MAX;

TEST(WindowSetup, EachGivenLimitBoundsItsOwnDimension) {
  // A non-resizable window is pinned: its minimum and maximum are both its own size, 800 by 600
  // for the default definition. The given 300 and 900 are ignored. A fractional 300.9 is truncated
  // to 300, not rounded.
  const ReadCase<SizeLimits> cases[] = {
      {"no limits", [](WindowDefinition&) {}, {QSize(0, 0), QSize(k_none, k_none)}},
      {"minimum width alone", [](WindowDefinition& d) { d.min_width = 300; }, {QSize(300, 0), QSize(k_none, k_none)}},
      {"minimum height alone", [](WindowDefinition& d) { d.min_height = 200; }, {QSize(0, 200), QSize(k_none, k_none)}},
      {"maximum width alone", [](WindowDefinition& d) { d.max_width = 1200; }, {QSize(0, 0), QSize(1200, k_none)}},
      {"maximum height alone", [](WindowDefinition& d) { d.max_height = 900; }, {QSize(0, 0), QSize(k_none, 900)}},
      {"all four",
       [](WindowDefinition& d) {
         d.min_width = 300;
         d.min_height = 200;
         d.max_width = 1200;
         d.max_height = 900;
       },
       {QSize(300, 200), QSize(1200, 900)}},
      {"fractions are cut", [](WindowDefinition& d) { d.min_width = 300.9; }, {QSize(300, 0), QSize(k_none, k_none)}},
      {"not resizable: its size is both, whatever the limits",
       [](WindowDefinition& d) {
         // Turning resizing off outranks the explicit limits set just below.
         d.resizable = false;
         d.min_width = 300;
         d.max_height = 900;
       },
       {QSize(800, 600), QSize(800, 600)}},
  };
  // Each case reads the result of size_limits.
  expect_each(cases, size_limits);
}

// An unset colour gives nullopt, leaving the web view's own background. A given colour keeps its
// alpha and wins over transparency. Transparency alone gives Qt::transparent.
TEST(WindowSetup, ThePageBackground) {
  // clang-format off
  const ReadCase<std::optional<QColor>> cases[] = {
      {"none given: the web view's own", [](WindowDefinition&) {}, std::nullopt},
      {"a colour", [](WindowDefinition& d) { d.background_color = RgbaColor{10, 20, 30, 255}; },
       QColor(10, 20, 30, 255)},
      {"a colour keeps its alpha", [](WindowDefinition& d) { d.background_color = RgbaColor{1, 2, 3, 128}; },
       QColor(1, 2, 3, 128)},
      {"a transparent window", [](WindowDefinition& d) { d.transparent = true; }, QColor(Qt::transparent)},
      {"a transparent window with a colour takes the colour",
       [](WindowDefinition& d) {
         // Transparent and a colour together: the expected result is the colour with its alpha of
         // 64, not plain transparency.
         d.transparent = true;
         d.background_color = RgbaColor{255, 0, 0, 64};
       },
       QColor(255, 0, 0, 64)},
  };
  // clang-format on
  expect_each(cases, page_background);
}

// The storage kind depends on two switches. Incognito always gives off_the_record with an empty
// path, even when a folder is given. Otherwise a data folder gives own_folder at that path, and
// anything else gives the shared profile. The user agent plays no part.
TEST(WindowSetup, WhereTheWebStorageLives) {
  using Kind = ProfileStorage::Kind;
  const ReadCase<ProfileStorage> cases[] = {
      {"default: the shared profile", [](WindowDefinition&) {}, {Kind::shared, ""}},
      {"a data folder", [](WindowDefinition& d) { d.data_directory = "/data/w"; }, {Kind::own_folder, "/data/w"}},
      {"private", [](WindowDefinition& d) { d.incognito = true; }, {Kind::off_the_record, ""}},
      {"private with a data folder keeps nothing",
       [](WindowDefinition& d) {
         // The folder set on the next line is dropped from the expected result.
         d.incognito = true;
         d.data_directory = "/data/w";
       },
       {Kind::off_the_record, ""}},
      {"a user agent alone keeps the shared profile",
       [](WindowDefinition& d) { d.user_agent = "ua/1"; },
       {Kind::shared, ""}},
  };
  // Each case reads the result of profile_storage.
  expect_each(cases, profile_storage);
}

TEST(WindowSetup, TheMainWindowIsAPlainWindowInNoState) {
  // The real configuration from the embedded asset table, so this checks what the shipped main
  // window asks of Qt.
  const auto context = build_app_context(embedded_asset_table());
  // The ASSERT stops the test before index 0 is read from an empty list.
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  const auto& main = context.config.app.windows[0];
  EXPECT_EQ(window_flags(main), Qt::Window);
  EXPECT_EQ(window_states(main), Qt::WindowNoState);
  // The only non-default value is the 960 by 600 minimum. Its maximum is unbounded in both
  // dimensions.
  EXPECT_EQ(size_limits(main), (SizeLimits{QSize(960, 600), QSize(k_none, k_none)}));
  EXPECT_EQ(page_background(main), std::nullopt);
  // A default-constructed ProfileStorage, which is the shared profile.
  EXPECT_EQ(profile_storage(main), ProfileStorage{});
}

}  // namespace
}  // namespace zephrik::qt
