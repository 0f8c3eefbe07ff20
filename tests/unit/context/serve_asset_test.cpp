// Serving a request path of the page origin: cleaning the path, the exact file, the fallbacks and
// their debug records.
#include <gtest/gtest.h>

#include "context_fixtures.hpp"
#include "core/context/asset_table.hpp"

namespace zephrik {
namespace {

using testing::all_fallbacks;
using testing::as_text;
using testing::serve;

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";  // U+FFFD

struct FixtureCase {
  std::string_view request;
  std::optional<std::string_view> content;  // nothing: the request fails
  std::vector<std::string> records;
};

// Paths that the embedded table cannot show: nested keys, the "/index.html" fallback, escapes that
// decode to bytes which are not UTF-8, and a table without "index.html".
TEST(ServeAsset, PathCleaningAndFallbacksOverAFixtureTable) {
  const std::string r(k_replacement);
  testing::FixtureFiles files;
  files.add("/guide.html", "guide")
      .add("/docs/index.html", "docs")
      .add("/sub/page.txt", "sub page")
      .add("/\xC3\xA9.txt", "e acute")
      .add("/\xF0\x9F\x98\x80.txt", "emoji")
      .add("/" + r + ".txt", "one replacement")
      .add("/" + r + r + ".txt", "two replacements")
      .add("/100%.txt", "percent")
      .add_stream("/broken.txt", {0x1b, 0x2e}, 100);
  AssetProvider provider(files.table());

  const FixtureCase cases[] = {
      {"/guide", "guide", {"Asset `guide` not found; fallback to guide.html"}},
      {"/docs",
       "docs",
       {"Asset `docs` not found; fallback to docs.html", "Asset `docs` not found; fallback to docs/index.html"}},
      {"/docs/",
       "docs",
       {"Asset `docs` not found; fallback to docs.html", "Asset `docs` not found; fallback to docs/index.html"}},
      // a backslash between parts counts like "/"; the records keep the path as requested
      {"/sub\\page.txt", "sub page", {}},
      {"/sub%5Cpage.txt", "sub page", {}},
      {"/sub%2Fpage.txt", "sub page", {}},
      {"/sub//page.txt", "sub page", {}},
      {"/sub/\\page.txt", "sub page", {}},
      // escapes that make valid UTF-8, and ones that do not
      {"/%C3%A9.txt", "e acute", {}},
      {"/%F0%9F%98%80.txt", "emoji", {}},
      {"/%FF.txt", "one replacement", {}},
      {"/%E2%82.txt", "one replacement", {}},     // a cut-off sequence is one character
      {"/%F0%9F%98.txt", "one replacement", {}},  // likewise for four-byte sequences
      {"/%C0%AF.txt", "two replacements", {}},    // an over-long form: neither byte can start a character
      {"/%80%80.txt", "two replacements", {}},    // lone continuation bytes
      {"/%ED%A0%80.txt", std::nullopt, all_fallbacks(r + r + r + ".txt")},  // a surrogate
      // "%" that starts no escape stays as it is
      {"/100%.txt", "percent", {}},
      {"/100%25.txt", "percent", {}},
      {"/100%2", std::nullopt, all_fallbacks("100%2")},
      // nothing answers, not even "index.html", and an unreadable stream is as good as absent
      {"/", std::nullopt, all_fallbacks("index.html")},
      {"/nothing", std::nullopt, all_fallbacks("nothing")},
      {"/broken.txt", std::nullopt, all_fallbacks("broken.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "request '" << c.request << "'");
    auto served = serve(provider, c.request);
    if (c.content) {
      ASSERT_TRUE(served.asset);
      EXPECT_EQ(as_text(served.asset->bytes), *c.content);
    } else {
      EXPECT_FALSE(served.asset);
    }
    EXPECT_EQ(served.records, c.records);
  }
}

}  // namespace
}  // namespace zephrik
