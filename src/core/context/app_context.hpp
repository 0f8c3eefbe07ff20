#pragma once
// The compiled-in application context: built once at start-up, read-only afterwards.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/access/access_authority.hpp"
#include "core/access/access_check.hpp"
#include "core/context/asset_table.hpp"
#include "core/result.hpp"

namespace zephrik {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build_metadata;

  static Result<SemanticVersion> parse(std::string_view text);
  std::string to_string() const;
  bool operator==(const SemanticVersion&) const = default;
};

struct Image {
  std::span<const std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct RgbaColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

enum class Theme : std::uint8_t { light, dark };
enum class TitleBarStyle : std::uint8_t { visible, transparent, overlay };
enum class ScrollBarStyle : std::uint8_t { standard, fluent_overlay };

// A page address: one of the embedded page files, or another kind of address.
struct PageAddress {
  bool embedded = true;
  std::string path = "index.html";
};

struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  PageAddress page;
  std::optional<std::string> user_agent;
  bool drag_drop = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  std::optional<bool> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_class;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<std::array<double, 2>> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<RgbaColor> background_color;
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  bool general_autofill = true;
};

struct AssetProtocol {
  bool enabled = false;
  std::vector<std::string> allow;  // path patterns
  std::vector<std::string> deny;
};

enum class Pattern : std::uint8_t { plain, isolated };

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  AssetProtocol asset_protocol;
  std::optional<std::map<std::string, std::string>> headers;
  Pattern pattern = Pattern::plain;
  std::vector<std::string> capabilities;
};

struct ApplicationBlock {
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  std::optional<std::string> tray_icon;
  bool with_global_api = true;
  bool macos_private_api = false;
  bool auto_increment_window_labels = false;
};

struct BuildBlock {
  std::string frontend_dist;                  // where the page files came from
  std::optional<std::string> dev_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
};

struct InstallerBlock {
  std::vector<std::string> icons;
};

struct AppConfiguration {
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  ApplicationBlock app;
  BuildBlock build;
  InstallerBlock bundle;
  std::map<std::string, nlohmann::json> plugins;
};

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppContext {
  AppConfiguration config;
  PackageIdentity package;
  std::optional<Image> app_icon;
  std::optional<Image> default_window_icon;
  access::AccessAuthority authority;
  access::PageOrigin page_origin;  // the scheme and host under which the shell serves the page files
  std::unique_ptr<AssetProvider> assets;
  std::optional<std::vector<std::string_view>> global_scripts;

  const WindowDefinition* window(std::string_view label) const;
};

}  // namespace zephrik
