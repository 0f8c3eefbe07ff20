// The check that every page call passes, against the compiled-in tables.
#include <gtest/gtest.h>

#include "config/access_tables.hpp"
#include "core/access/access_check.hpp"

namespace zephrik::access {
namespace {

// k_local sits on this scheme and host. k_remote is a loopback http address, which is never the
// local page.
const PageOrigin k_origin{"zephrik", "zephrik.localhost"};
constexpr std::string_view k_local = "zephrik://zephrik.localhost/index.html";
constexpr std::string_view k_remote = "http://127.0.0.1:8040/";

// The function-local static builds the compiled-in authority on the first call, and every case
// after that reuses it.
const AccessAuthority& authority() {
  static const AccessAuthority a = config::build_access_authority();
  return a;
}

// The trailing fields have defaults, so a refused or program-routed case only needs to spell out
// its command, window, url, route and, where relevant, the refusal text.
struct CallCase {
  std::string_view command;
  std::string_view window;
  std::string_view url;
  Route route;
  std::string_view refusal = "";
  std::string_view group = "";
  std::string_view bare = "";
  int grants = -1;                // -1: none
  std::string_view webview = "";  // empty: same label as the window
};

// The web view label falls back to the window label, and locality comes from is_local_page on the
// case's url. Every field of the result is then compared, including the presence and size of the
// grant list.
void expect_check(const AccessAuthority& a, const CallCase& c) {
  SCOPED_TRACE(::testing::Message() << "'" << c.command << "' window '" << c.window << "' page " << c.url);
  auto webview = c.webview.empty() ? c.window : c.webview;
  auto r = check_call(a, CallSite{c.command, c.window, webview, is_local_page(c.url, k_origin)});
  EXPECT_EQ(r.route, c.route);
  EXPECT_EQ(r.refusal, c.refusal);
  EXPECT_EQ(r.group, c.group);
  EXPECT_EQ(r.command, c.bare);
  if (c.grants < 0) {
    EXPECT_FALSE(r.grants);
  } else {
    ASSERT_TRUE(r.grants);
    EXPECT_EQ(r.grants->size(), static_cast<std::size_t>(c.grants));
  }
}

TEST(CheckCall, Table) {
  using R = Route;
  // Event and window commands expect two grants and the others one, matching the grant table.
  // Lookups are exact, so a change of case, a trailing space or an extra "|" segment is refused.
  // "Plugin:" with a capital P is not split as built-in and routes to the program.
  const CallCase cases[] = {
      // granted built-in commands from the local page in "main"
      {"plugin:event|listen", "main", k_local, R::builtin, "", "event", "listen", 2},
      {"plugin:event|unlisten", "main", k_local, R::builtin, "", "event", "unlisten", 2},
      {"plugin:image|new", "main", k_local, R::builtin, "", "image", "new", 1},
      {"plugin:window|title", "main", k_local, R::builtin, "", "window", "title", 2},
      {"plugin:app|toolkit_version", "main", k_local, R::builtin, "", "app", "toolkit_version", 1},
      // ungranted built-in commands
      {"plugin:window|close", "main", k_local, R::refused, "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|set_title", "main", k_local, R::refused, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:webview|create_webview", "main", k_local, R::refused,
       "Command plugin:webview|create_webview not allowed by ACL"},
      // names that differ from a key in case or form
      {"plugin:WINDOW|title", "main", k_local, R::refused, "Command plugin:WINDOW|title not allowed by ACL"},
      {"Plugin:window|title", "main", k_local, R::program},  // not built-in, and the page is local
      {"plugin:event|Listen", "main", k_local, R::refused, "Command plugin:event|Listen not allowed by ACL"},
      {"plugin:event|listen ", "main", k_local, R::refused, "Command plugin:event|listen  not allowed by ACL"},
      {"plugin:window", "main", k_local, R::refused, "Command plugin:window not allowed by ACL"},
      {"plugin:window|title|x", "main", k_local, R::refused, "Command plugin:window|title|x not allowed by ACL"},
      {"plugin:", "main", k_local, R::refused, "Command plugin: not allowed by ACL"},
      // a group outside the nine
      {"plugin:fs|read_file", "main", k_local, R::refused, "Command plugin:fs|read_file not allowed by ACL"},
      // the program's own commands
      {"app_version", "main", k_local, R::program},
      {"app_version", "other", k_local, R::program},
      {"app_version", "main", k_remote, R::refused, "Command app_version not allowed by ACL"},
      {"version", "main", k_local, R::program},
      {"version", "main", k_remote, R::refused, "Command version not allowed by ACL"},
      {"", "main", k_local, R::program},
      // the window label must be "main" exactly
      {"plugin:event|listen", "Main", k_local, R::refused, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|listen", "main1", k_local, R::refused, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|listen", "", k_local, R::refused, "Command plugin:event|listen not allowed by ACL"},
      // a web view labelled "main" inside another window does not count: grants name windows only
      {"plugin:event|listen", "other", k_local, R::refused, "Command plugin:event|listen not allowed by ACL", "", "",
       -1, "main"},
      // a remote page in the window "main" can call no built-in command
      {"plugin:event|listen", "main", k_remote, R::refused, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:app|version", "main", "https://example.com/", R::refused,
       "Command plugin:app|version not allowed by ACL"},
      {"plugin:event|listen", "main", "http://zephrik.localhost@evil/", R::refused,
       "Command plugin:event|listen not allowed by ACL"},
      // the http(s) forms of the origin's host are pages of whoever serves them there
      {"plugin:app|toolkit_version", "main", "http://zephrik.localhost:1430/", R::refused,
       "Command plugin:app|toolkit_version not allowed by ACL"},
      {"plugin:event|listen", "main", "https://zephrik.localhost/", R::refused,
       "Command plugin:event|listen not allowed by ACL"},
      {"app_version", "main", "http://zephrik.localhost/index.html", R::refused,
       "Command app_version not allowed by ACL"},
      {"plugin:event|listen", "main", "about:blank", R::refused, "Command plugin:event|listen not allowed by ACL"},
  };
  // Each case runs against the same compiled-in authority, so the cases depend only on their own
  // fields.
  for (const auto& c : cases) expect_check(authority(), c);
}

// The grant list holds pointers into the authority's own granted() vector. Comparing addresses
// with &list[0] and &list[1] proves that each grant is the table's own element.
TEST(CheckCall, GrantsHandedOnAreTheTablesOwn) {
  auto r = check_call(authority(), CallSite{"plugin:event|emit", "main", "main", true});
  ASSERT_TRUE(r.grants);
  const auto& list = authority().granted().at("plugin:event|emit");
  ASSERT_EQ(r.grants->size(), 2u);
  EXPECT_EQ((*r.grants)[0], &list[0]);
  EXPECT_EQ((*r.grants)[1], &list[1]);
}

// Tables other than the compiled-in ones: a denial, and an application that declares access
// entries for its own commands.
TEST(CheckCall, DenialsAndTheAppManifestFlag) {
  // The access here is built by hand. Emit is both granted and denied, and the denial wins.
  // app_version borrows image|new's single grant, which names only "main", so it passes in "main"
  // and is refused in "other". With app_manifest set, "version" has no grant and is refused.
  auto grants = config::build_grant_table(config::build_manifest_table());
  ResolvedAccess access;
  access.denied["plugin:event|emit"] = grants.at("plugin:event|emit");
  access.granted = grants;
  access.granted["app_version"] = grants.at("plugin:image|new");
  access.app_manifest = true;
  // The manifest table is empty here, so each result depends only on the resolved access passed
  // in.
  const AccessAuthority a(ManifestTable{}, std::move(access));
  using R = Route;
  const CallCase cases[] = {
      {"plugin:event|emit", "main", k_local, R::refused, "Command plugin:event|emit not allowed by ACL"},
      {"plugin:event|listen", "main", k_local, R::builtin, "", "event", "listen", 2},
      {"app_version", "main", k_local, R::program, "", "", "", 1},
      {"app_version", "other", k_local, R::refused, "Command app_version not allowed by ACL"},
      {"version", "main", k_local, R::refused, "Command version not allowed by ACL"},
  };
  for (const auto& c : cases) expect_check(a, c);
}

// "builtin" needs the exact lowercase "plugin:" prefix. The group runs up to the first "|" and the
// command up to the next one, so "plugin:a|b|c" gives a and b, and "plugin:x:y|z" keeps the colon
// in its group.
TEST(SplitCommandName, Parts) {
  struct Row {
    std::string_view name;
    bool builtin;
    std::string_view group, command;
  };
  const Row rows[] = {
      {"plugin:window|close", true, "window", "close"},
      {"plugin:window", true, "window", ""},
      {"plugin:window|", true, "window", ""},
      {"plugin:|close", true, "", "close"},
      {"plugin:", true, "", ""},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:a||c", true, "a", ""},
      {"plugin:x:y|z", true, "x:y", "z"},
      {"app_version", false, "", ""},
      {"Plugin:window|close", false, "", ""},
      {"plugin", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& row : rows) {
    auto n = split_command_name(row.name);
    EXPECT_EQ(n.builtin, row.builtin) << row.name;
    EXPECT_EQ(n.group, row.group) << row.name;
    EXPECT_EQ(n.command, row.command) << row.name;
  }
}

}  // namespace
}  // namespace zephrik::access
