// The compiled-in application context that build_app_context makes.
#include <gtest/gtest.h>

#include <regex>

#include "config/app_config.hpp"
#include "context_fixtures.hpp"
#include "core/context/app_context.hpp"
#include "core/version.hpp"

namespace zephrik {
namespace {

// Built once on first call and shared by every test in this file; the function-local static keeps
// the context alive for the whole run, so the pointer comparisons below always look at the same
// storage.
const AppContext& context() {
  static const AppContext c = build_app_context(embedded_asset_table());
  return c;
}

constexpr std::string_view k_product = "ZEPHRIK Driver Station";

TEST(AppContext, Identity) {
  const auto& cfg = context().config;
  EXPECT_EQ(cfg.product_name, std::optional<std::string>(k_product));
  EXPECT_FALSE(cfg.main_binary_name);
  EXPECT_EQ(cfg.version, std::optional<std::string>(k_project_version));
  // regex_match must cover the whole identifier: two or more dot-separated labels, each a
  // lowercase letter followed by lowercase letters, digits or hyphens, so "ab.c1" passes while
  // "app" or "Ab.c" fail; the identifier is printed on failure.
  EXPECT_TRUE(std::regex_match(cfg.identifier, std::regex(R"([a-z][a-z0-9-]*(\.[a-z][a-z0-9-]*)+)"))) << cfg.identifier;
  EXPECT_TRUE(cfg.plugins.empty());

  const auto& pkg = context().package;
  EXPECT_EQ(pkg.name, k_product);
  // The package version is held parsed, so this also checks that to_string gives back the project
  // version text unchanged.
  EXPECT_EQ(pkg.version.to_string(), k_project_version);
  EXPECT_EQ(pkg.authors, "");
  EXPECT_EQ(pkg.description, "ZEPHRIK Driver Station \u2014 video + gamepads for the ZEPHRIK RVQ simulator");
  // 73 counts bytes, not characters: 23 before the dash, three for the em dash in UTF-8 and 47
  // after it.
  EXPECT_EQ(pkg.description.size(), 73u);
  EXPECT_EQ(pkg.package_name, "zephrik-station");
}

TEST(AppContext, OneWindowMain) {
  const auto& windows = context().config.app.windows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& w = windows[0];
  // window matches labels exactly and gives a pointer into the windows vector, so a difference in
  // case or an empty label gives nullptr.
  EXPECT_EQ(context().window("main"), &w);
  EXPECT_EQ(context().window("Main"), nullptr);
  EXPECT_EQ(context().window(""), nullptr);

  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_TRUE(w.page.embedded);
  EXPECT_EQ(w.page.path, "index.html");
  EXPECT_EQ(w.title, k_product);
  EXPECT_EQ(w.width, 1600.0);
  EXPECT_EQ(w.height, 940.0);
  EXPECT_EQ(w.min_width, std::optional<double>(960.0));
  EXPECT_EQ(w.min_height, std::optional<double>(600.0));
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.y);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.prevent_overflow);
  EXPECT_FALSE(w.user_agent);
  EXPECT_FALSE(w.parent);
  EXPECT_FALSE(w.theme);
  EXPECT_FALSE(w.devtools);
  EXPECT_FALSE(w.background_color);
  EXPECT_FALSE(w.data_directory);
  EXPECT_FALSE(w.proxy_url);
  EXPECT_FALSE(w.use_https_scheme);  // the page is served on plain http

  // The shell's defaults: a normal, decorated, resizable top-level window.
  const bool on[] = {w.drag_drop, w.resizable, w.maximizable, w.minimizable, w.closable,           w.focus,
                     w.focusable, w.visible,   w.decorations, w.shadow,      w.allow_link_preview, w.general_autofill};
  // A failure here reports only that v was false, not which flag; the order of the array above
  // tells which one it was.
  for (bool v : on) EXPECT_TRUE(v);
  const bool off[] = {w.fullscreen,         w.transparent,         w.maximized,
                      w.always_on_bottom,   w.always_on_top,       w.visible_on_all_workspaces,
                      w.content_protected,  w.skip_taskbar,        w.hidden_title,
                      w.accept_first_mouse, w.incognito,           w.zoom_hotkeys,
                      w.browser_extensions, w.javascript_disabled, w.disable_input_accessory_view};
  for (bool v : off) EXPECT_FALSE(v);
}

TEST(AppContext, ApplicationBuildAndInstallerBlocks) {
  const auto& app = context().config.app;
  const auto& sec = app.security;
  EXPECT_FALSE(sec.csp);
  EXPECT_FALSE(sec.dev_csp);
  EXPECT_FALSE(sec.freeze_prototype);
  EXPECT_FALSE(sec.asset_protocol.enabled);
  EXPECT_TRUE(sec.asset_protocol.allow.empty());
  EXPECT_TRUE(sec.asset_protocol.deny.empty());
  EXPECT_FALSE(sec.headers);
  EXPECT_EQ(sec.pattern, Pattern::plain);
  EXPECT_TRUE(sec.capabilities.empty());
  EXPECT_FALSE(app.tray_icon);
  EXPECT_TRUE(app.with_global_api);
  EXPECT_FALSE(app.macos_private_api);
  EXPECT_FALSE(app.auto_increment_window_labels);

  const auto& build = context().config.build;
  EXPECT_EQ(build.frontend_dist, "../ui");
  EXPECT_FALSE(build.dev_url);
  EXPECT_FALSE(build.before_dev_command);
  EXPECT_FALSE(build.before_build_command);
  EXPECT_FALSE(build.before_bundle_command);

  // Vector equality compares element by element, so the order of the icon list is checked too.
  EXPECT_EQ(context().config.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
}

TEST(AppContext, IconsScriptsAssetsAndAccess) {
  const auto& c = context();
  EXPECT_FALSE(c.app_icon);
  ASSERT_TRUE(c.default_window_icon);
  EXPECT_EQ(c.default_window_icon->width, 32u);
  EXPECT_EQ(c.default_window_icon->height, 32u);
  // 32 × 32 pixels at four RGBA bytes each is 4,096 bytes; ASSERT stops the test before the byte
  // comparison if the size is off.
  ASSERT_EQ(c.default_window_icon->rgba.size(), 4096u);
  EXPECT_EQ(std::string(c.default_window_icon->rgba.begin(), c.default_window_icon->rgba.end()),
            testing::source_file("icons/32x32.rgba"));

  ASSERT_TRUE(c.global_scripts);
  ASSERT_EQ(c.global_scripts->size(), 1u);
  // The injected script must equal, byte for byte, the file the build generated.
  EXPECT_EQ((*c.global_scripts)[0], testing::built_file("config/global_api.js"));
  EXPECT_NE((*c.global_scripts)[0].find("__BRIDGE__"), std::string_view::npos);

  // The page assets are the table that was handed over, borrowed rather than copied.
  ASSERT_TRUE(c.assets);
  EXPECT_EQ(c.assets->table().files.data(), embedded_asset_table().files.data());
  EXPECT_EQ(c.assets->table().files.size(), 3u);

  // Pinning the size of the granted set makes any permission added to or dropped from the compiled
  // context show up here.
  EXPECT_EQ(c.authority.granted().size(), 92u);
  EXPECT_TRUE(c.authority.denied().empty());
  EXPECT_FALSE(c.authority.app_manifest());
}

TEST(AppContext, ServesTheTableItWasGiven) {
  testing::FixtureFiles files;
  files.add("/index.html", "fixture page");
  // Built from a fixture table instead of the embedded one; files is declared first, so the table
  // it lends outlives c.
  auto c = build_app_context(files.table());
  auto page = c.assets->get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(testing::as_text(*page), "fixture page");
  // "/app.js" exists in the embedded table but not in this fixture, so getting nothing shows that
  // lookups use only the table that was passed in.
  EXPECT_FALSE(c.assets->get("/app.js"));
}

}  // namespace
}  // namespace zephrik
