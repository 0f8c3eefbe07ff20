#include "config/command_catalogue.hpp"
#include "core/access/access_authority.hpp"
#include "core/fatal.hpp"

namespace zephrik::access {

ManifestTable build_manifest_table() {
  return derive_manifest_table(config::command_groups(), config::core_default_groups());
}

GrantTable build_grant_table(const ManifestTable& manifests) {
  auto grants = resolve_grants(manifests, config::main_window_permissions(), config::k_main_window_pattern);
  // The catalogue is fixed; a reference that does not resolve is a fault in the lists above.
  if (!grants) fatal_error("command grants: " + grants.error().text, k_context_place);
  return std::move(*grants);
}

AccessAuthority build_access_authority() {
  auto manifests = build_manifest_table();
  auto grants = build_grant_table(manifests);
  return AccessAuthority(std::move(manifests), std::move(grants));
}

}  // namespace zephrik::access
