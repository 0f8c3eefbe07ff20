#pragma once
// The check that every page call passes before it reaches a command group or the program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/access/access_authority.hpp"

namespace zephrik::access {

// Where the shell serves its embedded page files.
struct PageOrigin {
  std::string scheme;  // "zephrik"
  std::string host;    // "zephrik.localhost"
};

// The origin as the web view serializes it: "zephrik://zephrik.localhost".
std::string origin_text(const PageOrigin& origin);

// True when a page at `url` is the shell's own page: one served from its origin, at any path.
bool is_local_page(std::string_view url, const PageOrigin& origin);

// True when a document is the shell's own page: its own origin (`document_origin`, as the
// document itself says it) is the page origin, and the web view shows the page's address
// (`page_url`) as it opens. The address alone cannot tell: the engine's error document for a
// refused navigation to the page sits at the page's address, with an opaque origin ("null").
bool is_local_document(std::string_view document_origin, std::string_view page_url, const PageOrigin& origin);

// A bridge command name taken apart: "plugin:<group>|<command>".
struct CommandName {
  bool builtin = false;
  std::string_view group;
  std::string_view command;
};
CommandName split_command_name(std::string_view name);

// One page call as the check sees it. `local` says whether the calling document is the shell's
// own page, which the bridge decides once for each document as it opens (`is_local_document`).
struct CallSite {
  std::string_view command;
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;
};

enum class Route : std::uint8_t {
  refused,  // answer with `refusal`
  builtin,  // hand to command group `group` with bare name `command`
  program,  // hand to the program's bridge command handler
};

struct CheckResult {
  Route route = Route::refused;
  std::string refusal;
  std::string group;
  std::string command;
  // The matching grants (duplicates kept), or none.
  std::optional<std::vector<const CommandGrant*>> grants;
};

CheckResult check_call(const AccessAuthority& authority, const CallSite& call);

}  // namespace zephrik::access
