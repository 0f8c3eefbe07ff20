#pragma once
// TEMPORARY STAND-IN: replaced by the full command-access tables.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrik::access {

struct CommandGrant {
  bool local = true;
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
struct ManifestTable {};

class AccessAuthority {
 public:
  AccessAuthority() = default;
  AccessAuthority(ManifestTable manifests, GrantTable granted) : manifests_(std::move(manifests)), granted_(std::move(granted)) {}
  const GrantTable& granted() const { return granted_; }
  bool app_manifest() const { return false; }

 private:
  ManifestTable manifests_;
  GrantTable granted_;
};

ManifestTable build_manifest_table();
GrantTable build_grant_table();

}  // namespace zephrik::access
