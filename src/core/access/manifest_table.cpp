/*
 * Builds the manifest table from the command-group lists. A core manifest holds only a default set
 * whose members reference the default set of each group named for it. Each group then gets its own
 * manifest under manifest_key(group), with an allow and a deny permission for each command. Its
 * default set lists the allow permissions of its default commands. The grant resolver later looks
 * up exactly these set references and permission identifiers.
 */
#include "core/access/manifest_table.hpp"

#include <algorithm>

namespace zephrik::access {

namespace {

// "set_icon" -> "set-icon": the identifier form of a command name.
std::string identifier_form(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

CommandPermission make_permission(std::string_view command, bool allow) {
  CommandPermission p;
  // Example: "set_icon" with allow gives the identifier "allow-set-icon", which allows the command
  // under its own name "set_icon".
  p.identifier = (allow ? "allow-" : "deny-") + identifier_form(command);
  (allow ? p.commands_allowed : p.commands_denied).emplace_back(command);
  return p;
}

CommandPermissionSet make_default_set(std::vector<std::string> members) {
  return CommandPermissionSet{std::string(k_default_set), "", std::move(members)};
}

}  // namespace

std::string manifest_key(std::string_view group) { return std::string(k_core_manifest) + ":" + std::string(group); }

ManifestTable derive_manifest_table(std::span<const CommandGroupData> groups,
                                    std::span<const std::string_view> core_default_groups) {
  ManifestTable table;

  std::vector<std::string> core_members;
  // Each member joins the group's manifest key and the default set's name, the same two parts that
  // the resolver later splits at the last colon.
  for (auto group : core_default_groups) core_members.push_back(manifest_key(group) + ":" + std::string(k_default_set));
  CommandGroupManifest core;
  core.default_set = make_default_set(std::move(core_members));
  table.insert_or_assign(std::string(k_core_manifest), std::move(core));

  for (const auto& group : groups) {
    CommandGroupManifest manifest;
    std::vector<std::string> members;
    for (auto command : group.defaults) members.push_back("allow-" + identifier_form(command));
    manifest.default_set = make_default_set(std::move(members));
    for (auto command : group.commands) {
      // Both forms are made for every command, but only allow forms go into default sets.
      for (bool allow : {true, false}) {
        auto permission = make_permission(command, allow);
        auto id = permission.identifier;
        manifest.permissions.insert_or_assign(std::move(id), std::move(permission));
      }
    }
    // With insert_or_assign, a group listed twice keeps only the manifest made last.
    table.insert_or_assign(manifest_key(group.name), std::move(manifest));
  }
  return table;
}

}  // namespace zephrik::access
