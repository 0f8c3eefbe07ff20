// The built-in command catalogue: its manifests, permissions and default sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/access_tables.hpp"
#include "config/command_catalogue.hpp"
#include "core/access/access_authority.hpp"

namespace zephrik::access {
namespace {

// The fixture builds the manifest table once for the whole suite and every test reads that one
// shared copy; table_ stays null until SetUpTestSuite runs, so table() is only valid inside a
// test.
class Catalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { table_ = new ManifestTable(config::build_manifest_table()); }
  static void TearDownTestSuite() { delete table_; }
  static const ManifestTable& table() { return *table_; }
  // find() is dereferenced without an end check, so callers must pass a key the table holds, such
  // as the ten checked in HasTenManifestsInKeyOrder.
  static const CommandGroupManifest& manifest(std::string_view key) { return table().find(key)->second; }

 private:
  static inline ManifestTable* table_ = nullptr;
};

// The expected list is in ascending string order, and "core" comes before "core:app" because a
// prefix sorts ahead of its longer forms.
TEST_F(Catalogue, HasTenManifestsInKeyOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, m] : table()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window"}));
}

// The totals follow from the group sizes. The commands sum to 15+4+5+22+8+1+12+18+78 = 163, and
// each has an allow and a deny permission, giving 326. The members are the nine set references in
// "core" plus 8+4+5+22+8+1+12+4+28 = 92 group defaults, giving 101.
TEST_F(Catalogue, CountsCommandsPermissionsAndSetMembers) {
  std::size_t permissions = 0, allows = 0, denies = 0, members = 0;
  for (const auto& [key, m] : table()) {
    ASSERT_TRUE(m.default_set) << key;
    EXPECT_FALSE(m.scope_schema) << key;
    EXPECT_TRUE(m.further_sets.empty()) << key;
    members += m.default_set->members.size();
    for (const auto& [id, p] : m.permissions) {
      ++permissions;
      // Adding a bool to a size_t adds 1 for each match and 0 otherwise.
      allows += id.starts_with("allow-");
      denies += id.starts_with("deny-");
    }
  }
  EXPECT_EQ(permissions, 326u);
  EXPECT_EQ(allows, 163u);
  EXPECT_EQ(denies, 163u);
  EXPECT_EQ(members, 101u);
}

TEST_F(Catalogue, GroupSizes) {
  struct Row {
    std::string_view key;
    std::size_t commands, defaults;
  };
  // "core" is absent because it holds no permissions. Each command yields exactly one allow and
  // one deny permission, hence 2 * commands.
  for (auto [key, commands, defaults] :
       {Row{"core:app", 15, 8}, Row{"core:event", 4, 4}, Row{"core:image", 5, 5}, Row{"core:menu", 22, 22},
        Row{"core:path", 8, 8}, Row{"core:resources", 1, 1}, Row{"core:tray", 12, 12}, Row{"core:webview", 18, 4},
        Row{"core:window", 78, 28}}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(manifest(key).permissions.size(), 2 * commands);
    EXPECT_EQ(manifest(key).default_set->members.size(), defaults);
  }
}

// The command lists are written by hand: each must be ascending, free of repeats, and hold its
// group's default commands.
TEST(CatalogueData, CommandListsAreAscendingAndHoldTheirDefaults) {
  for (const auto& group : config::command_groups()) {
    SCOPED_TRACE(group.name);
    // The comparator flags the first pair that is not strictly ascending, so reaching end() proves
    // the list is both sorted and free of repeats.
    EXPECT_TRUE(std::adjacent_find(group.commands.begin(), group.commands.end(),
                                   [](auto a, auto b) { return a >= b; }) == group.commands.end());
    std::set<std::string_view> defaults(group.defaults.begin(), group.defaults.end());
    EXPECT_EQ(defaults.size(), group.defaults.size()) << "a default command is listed twice";
    // binary_search is only correct on a sorted range, which the check above establishes.
    for (auto d : group.defaults) EXPECT_TRUE(std::binary_search(group.commands.begin(), group.commands.end(), d)) << d;
  }
}

// In map order every "allow-" id sorts before every "deny-" id, so once a deny has been seen, a
// later allow would mean an identifier with some other prefix.
TEST_F(Catalogue, EveryPermissionNamesOneCommandOneWay) {
  for (const auto& [key, m] : table()) {
    bool seen_deny = false;
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(p.identifier, id);
      const bool allow = id.starts_with("allow-");
      EXPECT_FALSE(allow && seen_deny) << "allow permission after a deny permission";
      seen_deny = seen_deny || !allow;
      EXPECT_EQ(p.commands_allowed.size(), allow ? 1u : 0u);
      EXPECT_EQ(p.commands_denied.size(), allow ? 0u : 1u);
      const auto& command = allow ? p.commands_allowed : p.commands_denied;
      // This skips the name check when the size checks above already failed, so command[0] is
      // never read from an empty list.
      if (command.empty()) continue;
      std::string expected_id = command[0];
      // The identifier is the command with underscores turned into hyphens. For example,
      // set_icon_with_as_template becomes allow-set-icon-with-as-template.
      std::replace(expected_id.begin(), expected_id.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + expected_id);
      EXPECT_FALSE(p.description || p.scope_allowed || p.scope_denied || p.platforms || p.version);
    }
  }
}

// "core" grants nothing directly; allow-listen lives only in core:event. Its default set lists the
// nine group defaults in stored order, not sorted order.
TEST_F(Catalogue, CoreDefaultSetNamesTheGroupSetsAndHoldsNoPermission) {
  const auto& core = manifest("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_EQ(core.permissions.count("allow-listen"), 0u);
  EXPECT_EQ(manifest("core:event").permissions.count("allow-listen"), 1u);
  EXPECT_EQ(core.default_set->identifier, "default");
  EXPECT_EQ(core.default_set->description, "");
  EXPECT_EQ(core.default_set->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// The members keep their stored order: core:app lists "allow-version" before "allow-name", which
// is not alphabetical.
TEST_F(Catalogue, DefaultSetsKeepStoredOrderAndHoldOnlyAllowPermissionsOfTheirManifest) {
  EXPECT_EQ(manifest("core:app").default_set->members,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  EXPECT_EQ(manifest("core:webview").default_set->members,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                      "allow-internal-toggle-devtools"}));
  for (const auto& [key, m] : table()) {
    // The members of "core" are references to other sets, not permissions of its own, so the
    // per-manifest check does not apply to them.
    if (key == "core") continue;
    for (const auto& member : m.default_set->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
      EXPECT_EQ(m.permissions.count(member), 1u) << key << " " << member;
    }
  }
}

// The check covers multi-underscore names, toolkit_version becoming toolkit-version, and "close"
// in core:resources, a group other than window.
TEST_F(Catalogue, NamesWithUnderscoresAndTheVersionQueryFollowTheRule) {
  const auto& tray = manifest("core:tray").permissions;
  ASSERT_EQ(tray.count("allow-set-icon-with-as-template"), 1u);
  EXPECT_EQ(tray.at("allow-set-icon-with-as-template").commands_allowed,
            std::vector<std::string>{"set_icon_with_as_template"});
  ASSERT_EQ(tray.count("deny-set-icon-with-as-template"), 1u);
  const auto& app = manifest("core:app").permissions;
  ASSERT_EQ(app.count("allow-toolkit-version"), 1u);
  EXPECT_EQ(app.at("deny-toolkit-version").commands_denied, std::vector<std::string>{"toolkit_version"});
  EXPECT_EQ(manifest("core:resources").permissions.at("deny-close").commands_denied, std::vector<std::string>{"close"});
}

// An identifier that recurs across groups is a separate permission in each manifest; resolving
// any one of them must only ever grant the command of its own group.
TEST_F(Catalogue, RecurringIdentifiersGrantOnlyTheirOwnGroupsCommand) {
  // Each row names a command that several groups share, along with the groups that hold it.
  struct Row {
    std::string_view command;
    std::vector<std::string_view> groups;
  };
  const std::vector<Row> rows = {{"new", {"image", "menu", "tray"}},  {"set_icon", {"menu", "tray", "window"}},
                                 {"close", {"resources", "window"}},  {"is_enabled", {"menu", "window"}},
                                 {"set_enabled", {"menu", "window"}}, {"set_title", {"tray", "window"}}};
  for (const auto& row : rows) {
    std::string id = "allow-" + std::string(row.command);
    std::replace(id.begin(), id.end(), '_', '-');
    for (auto group : row.groups) {
      SCOPED_TRACE(std::string(group) + " " + id);
      // manifest_key turns the bare group name into the table key, the form that manifest() looks
      // up, such as "core:tray".
      const auto& m = manifest(manifest_key(group));
      ASSERT_EQ(m.permissions.count(id), 1u);
      EXPECT_EQ(m.permissions.at(id).commands_allowed, std::vector<std::string>{std::string(row.command)});

      ManifestTable one;
      // emplace copies m into the local table, and .first->second is that copy. Adding the set
      // "only" to it leaves the suite's shared table unchanged.
      one.emplace(manifest_key(group), m).first->second.further_sets["only"] = {"only", "", {id}};
      const std::string reference = manifest_key(group) + ":only";
      const std::string_view set[] = {reference};
      // The table holds just this one manifest and the set holds just this id, so a single grant
      // must come back, keyed by bridge_name for this group and no other that shares the
      // identifier.
      auto grants = resolve_grants(one, set, "main");
      ASSERT_TRUE(grants) << grants.error().text;
      ASSERT_EQ(grants->size(), 1u);
      EXPECT_EQ(grants->begin()->first, bridge_name(group, row.command));
    }
  }
}

}  // namespace
}  // namespace zephrik::access
