// Window and web-view label patterns.
#include <gtest/gtest.h>

#include "core/access/wildcard_pattern.hpp"

namespace zephrik::access {
namespace {

// Each case pairs a pattern with a label and states whether the whole label should match.
struct MatchCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

// Matching is anchored at both ends. "?" consumes one UTF-8 character rather than one byte, and
// "*" spans "/" and a leading ".". Inside brackets, a leading "]" is literal, "!" negates the
// class, and "-" at either edge is literal. The long "a" label contains no "b", so it cannot
// match.
TEST(WildcardPattern, MatchesWholeLabelCaseSensitively) {
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main1", false},
      {"main", "1main", false},
      {"main", "mai", false},
      {"main", "", false},
      {"main", "main ", false},
      {"", "", true},
      {"", "a", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"*", "", true},
      {"*", "anything/at.all", true},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*main", "xmain", true},
      {"*main", "mainx", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "acb", false},
      {"a**b", "a/x/b", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"win[0-9]", "win7", true},
      {"win[0-9]", "winx", false},
      {"win[0-9]", "win", false},
      {"win[!0-9]", "winx", true},
      {"win[!0-9]", "win7", false},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[?*]", "*", true},
      {"[?*]", "x", false},
      {".main", ".main", true},
      {"*", ".hidden", true},
      {"a/*", "a/b/c", true},
  };
  for (const auto& c : cases) {
    // Every pattern in the table is well formed, so a compile failure stops that case and prints
    // the error text.
    auto p = WildcardPattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern << ": " << p.error().text;
    EXPECT_EQ(p->matches(c.label), c.matches) << "pattern '" << c.pattern << "' label '" << c.label << "'";
  }
}

// The rejected patterns are unclosed brackets, an empty class, a reversed range, and bytes that
// are not valid UTF-8, whether on their own or inside a class.
TEST(WildcardPattern, RejectsMalformedPatterns) {
  for (std::string_view text : {"[", "[abc", "[!", "[]", "a[!]", "[z-a]", "\xC3", "\xFF", "[\xC3]"})
    EXPECT_FALSE(WildcardPattern::compile(text)) << text;
}

// A label that is not valid UTF-8, including an overlong form, matches nothing, not even "*".
TEST(WildcardPattern, LabelsThatAreNotUtf8NeverMatch) {
  auto star = WildcardPattern::compile("*");
  ASSERT_TRUE(star);
  EXPECT_FALSE(star->matches("ma\xFFin"));
  EXPECT_FALSE(star->matches("\xC0\xAF"));  // overlong "/"
}

}  // namespace
}  // namespace zephrik::access
