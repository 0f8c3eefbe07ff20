/*
 * Plain data for a window the shell creates. WindowDefinition gathers its settings, each with a
 * default; the enums and RgbaColor fill its choice fields, and PageAddress names its content. An
 * optional field left empty means no value was given, which is distinct from any set value. Image
 * borrows its pixels rather than holding them.
 */
#pragma once
// How a window looks and behaves when the shell creates it, and the images it may carry.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zephrik {

struct Image {
  // The span does not own the pixels, so they must outlive the Image. A full image spans width ×
  // height × 4 bytes: 2 × 3 pixels is 24 bytes.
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
  // True means path names one of the embedded page files; false means path holds another kind of
  // address.
  bool embedded = true;
  std::string path = "index.html";
};

// With every default kept, this describes a window labelled "main" that is created, visible,
// focused and resizable, 800 by 600, and loads the embedded index.html.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  PageAddress page;
  std::optional<std::string> user_agent;
  bool drag_drop = true;
  bool center = false;
  // Left empty, no coordinate was set, which differs from an explicit 0.0.
  std::optional<double> x, y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  // An optional bool has three states: unset, true and false. The same holds for devtools below.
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

}  // namespace zephrik
