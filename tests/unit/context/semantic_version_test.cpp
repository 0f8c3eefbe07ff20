// Parsing version texts: major.minor.patch, then an optional pre-release and build part.
#include <gtest/gtest.h>

#include "core/context/semantic_version.hpp"

namespace zephrik {
namespace {

using Ids = std::vector<std::string>;

struct ValidCase {
  std::string_view text;
  SemanticVersion version;
};

TEST(SemanticVersion, ValidTexts) {
  const ValidCase cases[] = {
      {"0.1.3", {0, 1, 3, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"18446744073709551615.0.1", {18446744073709551615ull, 0, 1, {}, {}}},
      {"1.2.3-alpha", {1, 2, 3, Ids{"alpha"}, {}}},
      {"1.2.3-alpha.1", {1, 2, 3, Ids{"alpha", "1"}, {}}},
      {"1.2.3-0.3.7", {1, 2, 3, Ids{"0", "3", "7"}, {}}},
      {"1.2.3-x-y.z--", {1, 2, 3, Ids{"x-y", "z--"}, {}}},
      {"1.2.3+build.5", {1, 2, 3, {}, Ids{"build", "5"}}},
      {"1.2.3+001", {1, 2, 3, {}, Ids{"001"}}},  // build metadata may have leading zeros
      {"1.2.3-rc.1+exp.sha.5114f85", {1, 2, 3, Ids{"rc", "1"}, Ids{"exp", "sha", "5114f85"}}},
      {"1.2.3-a+b-c", {1, 2, 3, Ids{"a"}, Ids{"b-c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = SemanticVersion::parse(c.text);
    ASSERT_TRUE(parsed) << parsed.error().text;
    EXPECT_EQ(*parsed, c.version);
    EXPECT_EQ(parsed->to_string(), c.text);
  }
}

TEST(SemanticVersion, InvalidTexts) {
  for (std::string_view text : {
           // clang-format off
           "", "1", "1.2", "1.2.", ".2.3", "1..3", "1.2.3.4", "a.b.c", "1.2.x",
           " 1.2.3", "1.2.3 ", "v1.2.3", "+1.2.3", "-1.2.3", "1.+2.3", "1.2.-3",
           "01.2.3", "1.02.3", "1.2.03",                      // leading zeros
           "18446744073709551616.0.0",                        // one past the largest number
           "1.2.3-", "1.2.3+", "1.2.3-+b", "1.2.3-a+",        // empty parts
           "1.2.3-alpha..1", "1.2.3-alpha.", "1.2.3-.alpha",  // empty identifiers
           "1.2.3+b..c", "1.2.3+b.",
           "1.2.3-01", "1.2.3-rc.007",                        // numeric pre-release with a leading zero
           "1.2.3-al@pha", "1.2.3-\xC3\xA9", "1.2.3+b_c", "1.2.3+b+c",  // characters outside [0-9A-Za-z-]
           // clang-format on
       }) {
    SCOPED_TRACE(text);
    auto parsed = SemanticVersion::parse(text);
    EXPECT_FALSE(parsed);
    if (!parsed) {
      EXPECT_FALSE(parsed.error().text.empty());
    }
  }
}

}  // namespace
}  // namespace zephrik
