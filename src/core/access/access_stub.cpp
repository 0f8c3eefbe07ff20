// TEMPORARY STAND-IN: replaced by the full command-access tables and check.
#include "core/access/access_check.hpp"

namespace zephrik::access {

ManifestTable build_manifest_table() { return {}; }
// Each of the seven event and app commands gets one default CommandGrant, which is local and has
// no window or web-view patterns.
GrantTable build_grant_table() {
  GrantTable t;
  for (auto name : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
                    "plugin:app|name", "plugin:app|version", "plugin:app|identifier"})
    t[name] = {CommandGrant{}};
  return t;
}

bool is_local_page(std::string_view url, const PageOrigin& origin) {
  // A page counts as local when its URL begins with scheme, "://", host and "/", so the same host
  // with a port in the URL is not local.
  std::string prefix = origin.scheme + "://" + origin.host + "/";
  return url.substr(0, prefix.size()) == prefix;
}

CommandName split_command_name(std::string_view name) {
  CommandName out;
  constexpr std::string_view p = "plugin:";
  // Without the "plugin:" prefix, the name comes back with builtin false and an empty group and
  // command.
  if (name.substr(0, p.size()) != p) return out;
  out.builtin = true;
  auto rest = name.substr(p.size());
  auto bar = rest.find('|');
  out.group = rest.substr(0, bar);
  if (bar != std::string_view::npos) {
    auto cmd = rest.substr(bar + 1);
    // For "plugin:event|listen|x" the command stops at the second bar, which gives "listen".
    out.command = cmd.substr(0, cmd.find('|'));
  }
  return out;
}

CheckResult check_call(const AccessAuthority& authority, const PageOrigin& origin, const CallSite& call) {
  CheckResult r;
  bool local = is_local_page(call.page_url, origin);
  auto name = split_command_name(call.command);
  auto it = authority.granted().find(call.command);
  // Grants are taken only for a local page in the window labelled "main", and then every grant of
  // the command is returned without its patterns being matched.
  if (it != authority.granted().end() && local && call.window_label == "main") {
    std::vector<const CommandGrant*> g;
    for (auto& x : it->second) g.push_back(&x);
    r.grants = std::move(g);
  }
  // A builtin command, or any call from a page that is not local, is refused when it has no
  // grants.
  if ((name.builtin || !local) && !r.grants) {
    r.refusal = "Command " + std::string(call.command) + " not allowed by ACL";
    return r;
  }
  if (name.builtin) {
    r.route = Route::builtin;
    r.group = name.group;
    r.command = name.command;
  } else {
    r.route = Route::program;
  }
  return r;
}

}  // namespace zephrik::access
