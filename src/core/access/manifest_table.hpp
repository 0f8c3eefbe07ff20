#pragma once
// The catalogue of the shell's built-in command groups: per group its permissions and its
// default set, plus the "core" manifest whose default set names the group default sets.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zephrik::access {

struct CommandPermission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allowed;
  std::optional<std::vector<nlohmann::json>> scope_denied;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::optional<std::uint64_t> version;  // positive when present
};

// Members are permission identifiers of the same manifest ("allow-listen") or references to a
// set of another manifest ("core:event:default").
struct CommandPermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct CommandGroupManifest {
  std::optional<CommandPermissionSet> default_set;
  std::optional<nlohmann::json> scope_schema;
  std::map<std::string, CommandPermission, std::less<>> permissions;
  std::map<std::string, CommandPermissionSet, std::less<>> further_sets;
};

// Keyed by manifest key: "core", and "core:<group>" for each group.
using ManifestTable = std::map<std::string, CommandGroupManifest, std::less<>>;

inline constexpr std::string_view k_core_manifest = "core";
inline constexpr std::string_view k_default_set = "default";

// One command group as data: all its commands (ascending) and its default commands (stored order).
struct CommandGroupData {
  std::string_view name;
  std::span<const std::string_view> commands;
  std::span<const std::string_view> defaults;
};

// "core:" + group.
std::string manifest_key(std::string_view group);

// Builds the manifests of `groups` (each command gets an "allow-" and a "deny-" permission, the
// default set holds the allow permissions of the default commands) and the "core" manifest,
// whose default set names the default sets of `core_default_groups`, in that order.
ManifestTable derive_manifest_table(std::span<const CommandGroupData> groups,
                                    std::span<const std::string_view> core_default_groups);

}  // namespace zephrik::access
