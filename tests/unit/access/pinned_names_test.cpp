// The granted command names and the members of the default sets, compared whole with lists kept
// as data, so that a misspelt or misplaced name in the catalogue shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/access_tables.hpp"
#include "core/access/access_authority.hpp"

namespace zephrik::access {
namespace {

std::vector<std::string> fixture_lines(std::string_view name) {
  const std::string path = std::string(ZEPHRIK_ACCESS_FIXTURES) + "/" + std::string(name);
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PinnedNames, GrantKeysInTableOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, list] : config::build_grant_table(config::build_manifest_table())) keys.push_back(key);
  EXPECT_EQ(keys, fixture_lines("grant_keys.txt"));
}

TEST(PinnedNames, DefaultSetMembersInStoredOrder) {
  std::vector<std::string> members;
  for (const auto& [key, manifest] : config::build_manifest_table()) {
    if (!manifest.default_set) continue;
    for (const auto& member : manifest.default_set->members) members.push_back(key + " " + member);
  }
  EXPECT_EQ(members, fixture_lines("default_set_members.txt"));
}

}  // namespace
}  // namespace zephrik::access
