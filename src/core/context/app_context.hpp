/*
 * Bundles the parsed configuration with the package identity, icons, access authority, page
 * origin, asset provider and global scripts into one AppContext. The configuration nests
 * application, build and bundle blocks, and plugin settings stay as raw JSON keyed by name.
 * Because the context owns its asset provider through a unique pointer, it can be moved but not
 * copied, and window() searches config.app.windows by label.
 */
#pragma once
// The compiled-in application context: built once at start-up, read-only afterwards.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/access/access_authority.hpp"
#include "core/access/access_check.hpp"
#include "core/context/asset_table.hpp"
#include "core/context/semantic_version.hpp"
#include "core/context/window_definition.hpp"
#include "core/result.hpp"

namespace zephrik {

struct AssetProtocol {
  bool enabled = false;
  std::vector<std::string> allow;  // path patterns
  std::vector<std::string> deny;
};

// Only these two values exist; plain is the default in SecuritySettings.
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
  std::string frontend_dist;  // where the page files came from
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
  // These views own no text, so whatever they refer to must outlive the context, such as static
  // data.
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
  // Owned by the context alone; this member is why the context cannot be copied.
  std::unique_ptr<AssetProvider> assets;
  // Views again: the script texts must outlive the context; an absent list differs from an empty
  // one only as far as readers check has_value.
  std::optional<std::vector<std::string_view>> global_scripts;

  const WindowDefinition* window(std::string_view label) const;
};

}  // namespace zephrik
