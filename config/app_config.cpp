// Builds the compiled-in application context.
#include "config/app_config.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/access_tables.hpp"
#include "config/embedded.hpp"
#include "core/context/app_context.hpp"
#include "core/fatal.hpp"

namespace zephrik {

namespace {

WindowDefinition main_window() {
  WindowDefinition w;
  w.label = "main";
  w.page = PageAddress{true, "index.html"};
  w.title = std::string(config::k_product_name);
  // The label "main" is the window label that the access tables grant to (k_main_window_pattern),
  // so a window under another label would match no grant.
  w.width = 1600.0;
  w.height = 940.0;
  w.min_width = 960.0;
  w.min_height = 600.0;
  return w;
}

}  // namespace

// Fills the context in one pass; the window list holds only main_window(), the one label the grant
// table was resolved for.
AppContext build_app_context(AssetTable assets) {
  AppContext ctx;
  auto& cfg = ctx.config;
  cfg.product_name = std::string(config::k_product_name);
  cfg.version = std::string(config::k_version);
  cfg.identifier = std::string(config::k_identifier);
  cfg.app.windows.push_back(main_window());
  cfg.app.security = SecuritySettings{};
  cfg.app.with_global_api = true;
  cfg.build.frontend_dist = std::string(config::k_frontend_dist);
  cfg.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};

  ctx.assets = std::make_unique<AssetProvider>(assets);
  ctx.page_origin = access::PageOrigin{std::string(config::k_page_scheme), std::string(config::k_page_host)};

  // The compiled-in version has to parse; if it does not, fatal_error stops the process instead of
  // running without a package identity.
  auto version = SemanticVersion::parse(config::k_version);
  if (!version) fatal_error("called `Result::unwrap()` on an `Err` value: " + version.error().text, k_context_place);
  ctx.package = PackageIdentity{std::string(config::k_product_name), *version, "", config::k_description,
                                config::k_package_name};

  // Builds the catalogue's manifests and the grants of "main"; build_grant_table also stops the
  // process when a set reference does not resolve.
  ctx.authority = config::build_access_authority();

  ctx.app_icon = std::nullopt;
  // The embedded window icon is read as 32 by 32 RGBA pixels.
  ctx.default_window_icon = Image{embedded::window_icon_rgba(), 32, 32};
  ctx.global_scripts = std::vector<std::string_view>{embedded::global_api_script()};
  return ctx;
}

}  // namespace zephrik
