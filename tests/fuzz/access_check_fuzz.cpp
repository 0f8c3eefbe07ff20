// Arbitrary command names, window labels, page addresses and label patterns through the access
// check. Besides the sanitizers, it aborts when a result breaks what the check promises.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "config/access_tables.hpp"
#include "core/access/access_check.hpp"

namespace {

using namespace zephrik::access;

// std::abort, unlike assert, does not depend on NDEBUG, so a broken promise always crashes the
// input.
void require(bool condition) {
  if (!condition) std::abort();
}

// The authority is built once and shared by every input.
const AccessAuthority& authority() {
  static const AccessAuthority a = zephrik::config::build_access_authority();
  return a;
}

const PageOrigin k_origin{"zephrik", "zephrik.localhost"};

// Only ASCII letters are lowered, so the result does not depend on the locale.
bool contains_ignoring_case(std::string_view text, std::string_view part) {
  std::string lower(text);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find(part) != std::string::npos;
}

// A name without the "plugin:" prefix must leave both parts empty. With the prefix, neither part
// may contain '|', the group must start at offset 7 (the prefix's length), and the command one
// character past the group's end.
void check_split(std::string_view name) {
  auto parts = split_command_name(name);
  if (!parts.builtin) {
    require(!name.starts_with("plugin:") && parts.group.empty() && parts.command.empty());
    return;
  }
  require(name.starts_with("plugin:"));
  require(parts.group.find('|') == std::string_view::npos && parts.command.find('|') == std::string_view::npos);
  // Both parts are views into the name, the group straight after the prefix.
  require(parts.group.data() == name.data() + 7);
  if (!parts.command.empty()) require(parts.command.data() == parts.group.data() + parts.group.size() + 1);
}

void check_call_result(std::string_view command, std::string_view window, std::string_view url) {
  const bool local = is_local_page(url, k_origin);
  // A page counted as local must show the scheme, in any case, within its first 10 characters and
  // the host somewhere in the address.
  if (local)
    require(contains_ignoring_case(url.substr(0, 10), "zephrik://") &&
            contains_ignoring_case(url, "zephrik.localhost"));
  auto r = check_call(authority(), CallSite{command, window, window, local});
  const bool builtin = command.starts_with("plugin:");
  // A refusal carries exactly the ACL message and never hits a name without the prefix from a
  // local page. The builtin route needs the prefix, a local page, the window "main", non-empty
  // grants and one entry in granted(). The program route needs a local page and a name without the
  // prefix.
  switch (r.route) {
    case Route::refused:
      require(r.refusal == "Command " + std::string(command) + " not allowed by ACL");
      require(builtin || !local);
      break;
    case Route::builtin:
      require(builtin && local && window == "main" && r.grants && !r.grants->empty());
      require(authority().granted().count(command) == 1);
      break;
    case Route::program:
      require(!builtin && local);
      break;
  }
}

void check_pattern(std::string_view pattern, std::string_view label) {
  auto compiled = WildcardPattern::compile(pattern);
  // Patterns that do not compile are skipped.
  if (!compiled) return;
  const bool matched = compiled->matches(label);
  // Without '?', '*' or '[' a pattern must match exactly the equal label; "*" must match every
  // non-empty label.
  if (pattern.find_first_of("?*[") == std::string_view::npos) require(matched == (pattern == label));
  if (pattern == "*") require(matched || !label.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string command = in.ConsumeRandomLengthString(256);
  const std::string window = in.ConsumeRandomLengthString(64);
  const std::string pattern = in.ConsumeRandomLengthString(64);
  // The address takes all the bytes that are left after the three capped strings.
  const std::string url = in.ConsumeRemainingBytesAsString();

  check_split(command);
  check_call_result(command, window, url);
  // The same text once more as a known-good name, so the granted road is reached as well.
  check_call_result("plugin:event|listen", "main", url);
  check_pattern(pattern, window);
  return 0;
}
