#pragma once
// The resolved command grants and the access-control record that the shell consults per call.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/access/manifest_table.hpp"
#include "core/access/wildcard_pattern.hpp"
#include "core/result.hpp"

namespace zephrik::access {

// A local grant serves only the shell's own page. A remote grant would need a URL pattern for
// the calling page; none is ever made, and one without a pattern matches no call.
enum class ExecutionContext : std::uint8_t { local, remote };

struct CommandGrant {
  ExecutionContext context = ExecutionContext::local;
  std::vector<WildcardPattern> windows;   // over window labels
  std::vector<WildcardPattern> webviews;  // over web-view labels
  std::optional<std::uint64_t> scope;     // key into the command scopes

  bool matches(bool local_call, std::string_view window_label, std::string_view webview_label) const;
};

// Bridge name ("plugin:<group>|<command>") -> its grants, in the order they were made.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct CommandScope {
  std::vector<nlohmann::json> allowed;
  std::vector<nlohmann::json> denied;
};

// What the access step of the context build hands to the authority beside the catalogue.
struct ResolvedAccess {
  GrantTable granted;
  GrantTable denied;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, CommandScope, std::less<>> global_scopes;
  bool app_manifest = false;  // the application declares access entries for its own commands
};

class AccessAuthority {
 public:
  AccessAuthority() = default;
  AccessAuthority(ManifestTable manifests, ResolvedAccess access)
      : manifests_(std::move(manifests)), access_(std::move(access)) {}
  AccessAuthority(ManifestTable manifests, GrantTable granted)
      : AccessAuthority(std::move(manifests), ResolvedAccess{std::move(granted), {}, {}, {}, false}) {}

  const GrantTable& granted() const { return access_.granted; }
  const GrantTable& denied() const { return access_.denied; }
  bool app_manifest() const { return access_.app_manifest; }

 private:
  ManifestTable manifests_;  // the permission catalogue: held, not consulted by the check
  ResolvedAccess access_;
};

// "plugin:" + group + "|" + command.
std::string bridge_name(std::string_view group, std::string_view command);

// Resolves the permission-set references `sets` ("core:default", "core:event:default", ...) in
// `manifests` and makes one local grant for window pattern `window` each time a command is
// reached. Fails on a reference that names no set, a cycle, or a pattern that does not compile.
Result<GrantTable> resolve_grants(const ManifestTable& manifests, std::span<const std::string_view> sets,
                                  std::string_view window);

}  // namespace zephrik::access
