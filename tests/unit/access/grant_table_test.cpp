// The grants of the window "main", and how permission sets resolve into grants.
#include <gtest/gtest.h>

#include <map>

#include "config/access_tables.hpp"
#include "core/access/access_authority.hpp"

namespace zephrik::access {
namespace {

// The 92 keys are the group default members summed over the nine groups. That gives 124 grants
// because the 4 event and 28 window commands each hold a second grant: 92 + 32. The first and last
// keys show the ascending key order.
TEST(GrantTable, Holds92CommandsAnd124GrantsInKeyOrder) {
  const auto table = config::build_grant_table(config::build_manifest_table());
  std::size_t grants = 0;
  for (const auto& [key, list] : table) grants += list.size();
  EXPECT_EQ(table.size(), 92u);
  EXPECT_EQ(grants, 124u);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(table.rbegin()->first, "plugin:window|title");
}

TEST(GrantTable, EventAndWindowCommandsHoldTwoGrantsAndOthersOne) {
  const auto table = config::build_grant_table(config::build_manifest_table());
  std::map<std::string, std::size_t> keys_per_group;
  for (const auto& [key, list] : table) {
    // The 7 skips the "plugin:" prefix, and the rest up to "|" is the group; for example,
    // "plugin:app|version" yields "app".
    auto group = key.substr(7, key.find('|') - 7);
    ++keys_per_group[group];
    EXPECT_EQ(list.size(), group == "event" || group == "window" ? 2u : 1u) << key;
    for (const auto& grant : list) {
      EXPECT_EQ(grant.context, ExecutionContext::local) << key;
      ASSERT_EQ(grant.windows.size(), 1u) << key;
      EXPECT_EQ(grant.windows[0].text(), "main") << key;
      EXPECT_TRUE(grant.webviews.empty()) << key;
      EXPECT_FALSE(grant.scope) << key;
    }
  }
  EXPECT_EQ(keys_per_group, (std::map<std::string, std::size_t>{{"app", 8},
                                                                {"event", 4},
                                                                {"image", 5},
                                                                {"menu", 22},
                                                                {"path", 8},
                                                                {"resources", 1},
                                                                {"tray", 12},
                                                                {"webview", 4},
                                                                {"window", 28}}));
}

// Only commands reached through default sets appear as keys. "app_version" lacks the "plugin:"
// prefix that every key carries.
TEST(GrantTable, GrantsDefaultCommandsOnly) {
  const auto table = config::build_grant_table(config::build_manifest_table());
  for (auto key : {"plugin:event|listen", "plugin:app|toolkit_version", "plugin:app|version", "plugin:image|new",
                   "plugin:window|inner_size", "plugin:webview|internal_toggle_devtools"})
    EXPECT_EQ(table.count(key), 1u) << key;
  for (auto key : {"plugin:window|close", "plugin:window|set_title", "plugin:window|create", "plugin:app|app_hide",
                   "plugin:webview|create_webview", "plugin:app|app_version", "app_version"})
    EXPECT_EQ(table.count(key), 0u) << key;
}

// A minimal catalogue for the resolver's failure paths.
ManifestTable fixture() {
  // The default set reaches allow-a directly and again through core:g:inner. The other sets each
  // break resolution in their own way: a self-reference, an unknown permission, a deny-only set,
  // and a set kept under "core".
  ManifestTable t;
  auto& g = t["core:g"];
  g.default_set = CommandPermissionSet{"default", "", {"allow-a", "core:g:inner"}};
  g.permissions["allow-a"] = {"allow-a", {"a"}, {}, {}, {}, {}, {}, {}};
  g.permissions["allow-b"] = {"allow-b", {"b"}, {}, {}, {}, {}, {}, {}};
  g.permissions["deny-b"] = {"deny-b", {}, {"b"}, {}, {}, {}, {}, {}};
  g.further_sets["inner"] = {"inner", "", {"allow-b", "allow-a"}};
  g.further_sets["loop"] = {"loop", "", {"core:g:loop"}};
  g.further_sets["missing"] = {"missing", "", {"allow-zzz"}};
  g.further_sets["denies"] = {"denies", "", {"deny-b"}};
  t["core"].permissions["allow-x"] = {"allow-x", {"x"}, {}, {}, {}, {}, {}, {}};
  t["core"].further_sets["own"] = {"own", "", {"allow-x"}};
  return t;
}

// Tracing core:g:default gives allow-a (a, first grant), then inner gives allow-b (b) and allow-a
// again (a, second grant). So a ends with two grants and b with one.
TEST(ResolveGrants, OneGrantEachTimeACommandIsReached) {
  const std::string_view sets[] = {"core:g:default"};
  auto grants = resolve_grants(fixture(), sets, "main");
  ASSERT_TRUE(grants) << grants.error().text;
  ASSERT_EQ(grants->size(), 2u);
  EXPECT_EQ(grants->at("plugin:g|a").size(), 2u);
  EXPECT_EQ(grants->at("plugin:g|b").size(), 1u);
}

// Each reference makes resolution fail as a whole rather than yield a partial grant table.
TEST(ResolveGrants, RefusesBrokenReferences) {
  for (std::string_view set : {"core:g:nosuch", "core:nosuch:default", "nocolon", "core:g:loop", "core:g:missing",
                               "core:g:denies", "core:own"}) {
    const std::string_view sets[] = {set};
    EXPECT_FALSE(resolve_grants(fixture(), sets, "main")) << set;
  }
  const std::string_view sets[] = {"core:g:default"};
  // The window label is compiled as a pattern, and the unclosed "[" fails to compile, just as
  // "[abc" does in the pattern tests.
  EXPECT_FALSE(resolve_grants(fixture(), sets, "ma[in")) << "window pattern that does not compile";
}

}  // namespace
}  // namespace zephrik::access
