/*
 * Turns permission-set references into a table of command grants, and answers whether one grant
 * covers a call. resolve_grants runs each reference through one GrantResolver, which finds the set
 * in the manifest table. It follows members that contain a colon as further set references and
 * grants the other members as permissions of the current manifest. Each allowed command it reaches
 * is appended as a local grant for the window pattern under its bridge name, so a command reached
 * twice gets two grants.
 */
#include "core/access/access_authority.hpp"

#include <algorithm>

namespace zephrik::access {

namespace {

// Only manifests keyed under this prefix name a command group, and the rest of the key is the
// group.
constexpr std::string_view k_group_prefix = "core:";

class GrantResolver {
 public:
  GrantResolver(const ManifestTable& manifests, std::string_view window) : manifests_(manifests), window_(window) {}

  // stack_ holds the references now being expanded, so meeting one of them again means a cycle.
  Result<void> resolve(std::string_view reference) {
    if (std::find(stack_.begin(), stack_.end(), reference) != stack_.end())
      return Error{"permission set " + std::string(reference) + " refers to itself"};
    // The last colon splits the reference: "core:event:default" gives manifest key "core:event"
    // and set "default".
    auto colon = reference.rfind(':');
    if (colon == std::string_view::npos) return Error{"not a set reference: " + std::string(reference)};
    auto key = reference.substr(0, colon);
    auto set_id = reference.substr(colon + 1);
    auto manifest = manifests_.find(key);
    if (manifest == manifests_.end()) return Error{"no manifest " + std::string(key)};
    const CommandPermissionSet* set = nullptr;
    // The default set is tried first, by its identifier, and then the further sets by name.
    if (const auto& d = manifest->second.default_set; d && d->identifier == set_id) {
      set = &*d;
    } else if (auto it = manifest->second.further_sets.find(set_id); it != manifest->second.further_sets.end()) {
      set = &it->second;
    }
    if (!set) return Error{"no permission set " + std::string(reference)};

    stack_.push_back(reference);
    for (const auto& member : set->members) {
      // A member with a colon is another set reference; a bare member is a permission of this same
      // manifest.
      auto done = member.find(':') != std::string::npos ? resolve(member)
                                                        : grant(manifest->first, manifest->second, member);
      if (!done) return done;
    }
    stack_.pop_back();
    return {};
  }

  GrantTable take() { return std::move(table_); }

 private:
  Result<void> grant(std::string_view key, const CommandGroupManifest& manifest, std::string_view permission_id) {
    auto it = manifest.permissions.find(permission_id);
    if (it == manifest.permissions.end())
      return Error{"no permission " + std::string(permission_id) + " in " + std::string(key)};
    const auto& permission = it->second;
    // No set of this application denies anything; a denial reached here would otherwise be lost.
    if (!permission.commands_denied.empty())
      return Error{"permission " + std::string(permission_id) + " in " + std::string(key) + " denies commands"};
    // Without the prefix there is no group to name a command by, so only a permission that allows
    // nothing may come from such a manifest.
    if (!key.starts_with(k_group_prefix) && !permission.commands_allowed.empty())
      return Error{"manifest " + std::string(key) + " belongs to no command group"};
    auto group = key.substr(k_group_prefix.size());
    for (const auto& command : permission.commands_allowed) {
      auto pattern = WildcardPattern::compile(window_);
      if (!pattern) return pattern.error();
      CommandGrant g;
      g.windows.push_back(std::move(*pattern));
      // Appends and never replaces: if "allow-listen" is reached through two sets,
      // "plugin:event|listen" gets two grants.
      table_[bridge_name(group, command)].push_back(std::move(g));
    }
    return {};
  }

  const ManifestTable& manifests_;
  std::string_view window_;
  std::vector<std::string_view> stack_;
  GrantTable table_;
};

}  // namespace

// A grant created by resolve_grants carries only window patterns, so for it only the window label
// decides.
bool CommandGrant::matches(bool local_call, std::string_view window_label, std::string_view webview_label) const {
  // Remote grants carry no pattern for the calling page here, so they match nothing.
  if (context != ExecutionContext::local || !local_call) return false;
  auto match = [](const std::vector<WildcardPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const WildcardPattern& p) { return p.matches(label); });
  };
  return match(webviews, webview_label) || match(windows, window_label);
}

std::string bridge_name(std::string_view group, std::string_view command) {
  std::string name = "plugin:";
  name.append(group).append("|").append(command);
  return name;
}

// Every set adds to one shared table in the given order, and the first failing reference ends the
// whole resolution with its error.
Result<GrantTable> resolve_grants(const ManifestTable& manifests, std::span<const std::string_view> sets,
                                  std::string_view window) {
  GrantResolver resolver(manifests, window);
  for (auto set : sets) {
    auto done = resolver.resolve(set);
    if (!done) return done.error();
  }
  return resolver.take();
}

}  // namespace zephrik::access
