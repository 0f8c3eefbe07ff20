// The run's fill of the shell's scripts: the transport's invoke key, strictly, and nothing else.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/shell/page_scripts.hpp"
#include "core/shell/placeholders.hpp"

namespace zephrik::shell {
namespace {

// Thirty-two hex digits, the exact form the fill requires. Dropping one digit, or ending on a
// quote, is rejected.
constexpr std::string_view k_key = "0123456789abcdef0123456789abcdef";

TEST(InvokeKeyFill, FillsInTheKeyAndFailsOnAnythingElse) {
  struct Case {
    const char* name;
    std::string_view script;
    std::string_view key;
    std::optional<std::string> filled;  // nothing: the error
    // The exact error text, used only when `filled` is empty.
    std::string_view error;
  };
  // The key as a std::string, so expected scripts can be built by concatenation.
  const std::string key(k_key);
  // Only the uppercase @NAME@ form counts as a placeholder. Stray at signs, "@@" and "@lower@"
  // pass through untouched. Any unfilled placeholder, or a script without @INVOKE_KEY@, is an
  // error.
  const Case cases[] = {
      {"the key", "var k = '@INVOKE_KEY@';", k_key, "var k = '" + key + "';", ""},
      {"every place of it", "'@INVOKE_KEY@' + '@INVOKE_KEY@'", k_key, "'" + key + "' + '" + key + "'", ""},
      {"at signs that are no placeholder", "'@INVOKE_KEY@' + 'a@b.c @@ @lower@ @ A@'", k_key,
       "'" + key + "' + 'a@b.c @@ @lower@ @ A@'", ""},
      {"no key", "var k = '';", k_key, std::nullopt, "the transport script holds no @INVOKE_KEY@ to fill in"},
      {"another placeholder left", "'@INVOKE_KEY@' + @MAX_CALL_BYTES@", k_key, std::nullopt,
       "the transport script leaves @MAX_CALL_BYTES@ unfilled"},
      {"a key too short", "'@INVOKE_KEY@'", k_key.substr(1), std::nullopt, "the invoke key is not 32 hex digits"},
      {"a key that would end its string", "'@INVOKE_KEY@'", "0123456789abcdef0123456789abcde'", std::nullopt,
       "the invoke key is not 32 hex digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = fill_invoke_key(c.script, c.key);
    if (c.filled) {
      // The ASSERT ends the case before a failed result is dereferenced, and prints its error.
      ASSERT_TRUE(got) << got.error().text;
      EXPECT_EQ(*got, *c.filled);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text, c.error);
    }
  }
}

// The built transport holds the key between single quotes. Neither it nor the init script may keep
// any placeholder.
TEST(InvokeKeyFill, TheBuiltTransportTakesTheKeyAndLeavesNoPlaceholder) {
  auto transport = transport_script(k_key);
  ASSERT_TRUE(transport) << transport.error().text;
  EXPECT_NE(transport->find("'" + std::string(k_key) + "'"), std::string::npos);
  for (std::string_view script : {std::string_view(*transport), init_script()}) {
    auto left = find_placeholder(script);
    // gtest evaluates the streamed message only on failure, when `left` holds a value, so
    // `left->name` is not read from an empty result.
    EXPECT_FALSE(left) << left->name;
  }
}

}  // namespace
}  // namespace zephrik::shell
