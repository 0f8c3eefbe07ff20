#include "config/access_tables.hpp"

#include "config/command_catalogue.hpp"
#include "core/fatal.hpp"

namespace zephrik::config {

using access::AccessAuthority;
using access::GrantTable;
using access::ManifestTable;

ManifestTable build_manifest_table() { return access::derive_manifest_table(command_groups(), core_default_groups()); }

GrantTable build_grant_table(const ManifestTable& manifests) {
  auto grants = access::resolve_grants(manifests, main_window_permissions(), k_main_window_pattern);
  // The catalogue is fixed; a reference that does not resolve is a fault in the lists of command_catalogue.cpp.
  if (!grants) fatal_error("command grants: " + grants.error().text, k_context_place);
  return std::move(*grants);
}

AccessAuthority build_access_authority() {
  auto manifests = build_manifest_table();
  auto grants = build_grant_table(manifests);
  return AccessAuthority(std::move(manifests), std::move(grants));
}

}  // namespace zephrik::config
