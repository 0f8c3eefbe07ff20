#pragma once
// The access tables built from the command catalogue: its manifests, and the grants of the
// window "main".
#include "core/access/access_authority.hpp"
#include "core/access/manifest_table.hpp"

namespace zephrik::config {

// The compiled-in catalogue and the grants of the window "main".
access::ManifestTable build_manifest_table();
access::GrantTable build_grant_table(const access::ManifestTable& manifests);
access::AccessAuthority build_access_authority();  // the catalogue and its grants together

}  // namespace zephrik::config
