#include "core/access/access_check.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zephrik::access {

namespace {

constexpr std::string_view k_builtin_prefix = "plugin:";

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct SchemeAndHost {
  std::string scheme;  // lower case
  std::string host;    // lower case
};

// The scheme and host of an absolute hierarchical URL ("scheme://[userinfo@]host[:port][/...]").
// The web view reports URLs in canonical form; anything outside the plain form of a domain name
// (percent escapes, backslashes, IP literals in brackets, spaces, a bad port) is not read as a
// host at all, so it can never be taken for the page origin.
std::optional<SchemeAndHost> parse_scheme_and_host(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
  auto scheme = url.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(),
                   [](char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }))
    return std::nullopt;

  auto rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // A browser ends the authority of an http(s) address at a backslash too; such text is never
  // canonical, so rather than guess which reading was meant it is not read at all.
  auto authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (authority.size() < rest.size() && rest[authority.size()] == '\\') return std::nullopt;

  // The host follows the last "@": "http://zephrik.localhost@evil/" is a page of "evil".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  auto host = authority;
  if (auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    auto port = authority.substr(port_colon + 1);
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
    unsigned number = 0;
    std::from_chars(port.data(), port.data() + port.size(), number);
    if (number > 65535) return std::nullopt;
  }
  if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
        return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
      }))
    return std::nullopt;
  return SchemeAndHost{lower_ascii(scheme), lower_ascii(host)};
}

std::string not_allowed(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

// The matching grants of one table for this call, in table order, or none.
std::optional<std::vector<const CommandGrant*>> query(const GrantTable& table, const CallSite& call, bool local) {
  auto entry = table.find(call.command);
  if (entry == table.end()) return std::nullopt;
  std::vector<const CommandGrant*> found;
  for (const auto& grant : entry->second)
    if (grant.matches(local, call.window_label, call.webview_label)) found.push_back(&grant);
  if (found.empty()) return std::nullopt;
  return found;
}

}  // namespace

std::string origin_text(const PageOrigin& origin) { return origin.scheme + "://" + origin.host; }

bool is_local_page(std::string_view url, const PageOrigin& origin) {
  // Only the origin the shell serves its embedded files from is local. Nothing of ours answers
  // the http(s) forms of that host, and the web view resolves every "*.localhost" name to the
  // loopback address, so any other program on the machine could serve a page there.
  auto parsed = parse_scheme_and_host(url);
  return parsed && parsed->scheme == origin.scheme && parsed->host == origin.host;
}

bool is_local_document(std::string_view document_origin, std::string_view page_url, const PageOrigin& origin) {
  return document_origin == origin_text(origin) && is_local_page(page_url, origin);
}

CommandName split_command_name(std::string_view name) {
  CommandName out;
  if (!name.starts_with(k_builtin_prefix)) return out;
  out.builtin = true;
  auto rest = name.substr(k_builtin_prefix.size());
  auto bar = rest.find('|');
  out.group = rest.substr(0, bar);
  if (bar != std::string_view::npos) {
    auto command = rest.substr(bar + 1);
    out.command = command.substr(0, command.find('|'));
  }
  return out;
}

CheckResult check_call(const AccessAuthority& authority, const CallSite& call) {
  CheckResult result;
  const bool local = call.local;
  const auto name = split_command_name(call.command);

  // A matching denial leaves the call without grants, whatever is granted.
  if (authority.denied().empty() || !query(authority.denied(), call, local))
    result.grants = query(authority.granted(), call, local);

  const bool checked = name.builtin || !local || authority.app_manifest();
  if (checked && !result.grants) {
    result.refusal = not_allowed(call.command);
    return result;
  }
  if (name.builtin) {
    result.route = Route::builtin;
    result.group = std::string(name.group);
    result.command = std::string(name.command);
  } else {
    result.route = Route::program;
  }
  return result;
}

}  // namespace zephrik::access
