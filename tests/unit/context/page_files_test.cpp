// The application's embedded page files: the table's entries, exact-key lookup and unpacking, and
// the page served from them.
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/embedded.hpp"
#include "context_fixtures.hpp"
#include "core/context/asset_table.hpp"

namespace zephrik {
namespace {

using testing::all_fallbacks;
using testing::as_text;
using testing::serve;
using testing::source_file;

// Pairs a table key with the file's path below the source tree, from which the expected bytes are
// read.
struct PageFile {
  std::string_view key;
  std::string_view source;
};
// Listed in the order the embedded table is expected to hold them, which the first test checks
// index by index.
constexpr PageFile k_page_files[] = {
    {"/app.js", "ui/app.js"},
    {"/index.html", "ui/index.html"},
    {"/style.css", "ui/style.css"},
};

TEST(EmbeddedAssetTable, HoldsThePageFilesInEntryOrder) {
  auto table = embedded_asset_table();
  ASSERT_EQ(table.files.size(), std::size(k_page_files));
  for (std::size_t i = 0; i < table.files.size(); ++i) {
    SCOPED_TRACE(k_page_files[i].key);
    EXPECT_EQ(table.files[i].key, k_page_files[i].key);
    // raw_size must equal the source file's byte count, since that is the size an unpacked stream
    // has to match.
    EXPECT_EQ(table.files[i].raw_size, source_file(k_page_files[i].source).size());
    EXPECT_LT(table.files[i].stored.size(), table.files[i].raw_size);  // stored packed
  }

  AssetProvider provider(table);
  auto entries = provider.iterate();
  ASSERT_EQ(entries.size(), std::size(k_page_files));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].first, k_page_files[i].key);
    // Equal data pointers show that iterate hands out views of the packed stored bytes rather than
    // unpacked copies.
    EXPECT_EQ(entries[i].second.data(), table.files[i].stored.data());  // stored bytes, not unpacked
  }
}

TEST(EmbeddedAssetTable, GetUnpacksEachFileByteForByte) {
  auto table = embedded_asset_table();
  for (const auto& file : k_page_files) {
    SCOPED_TRACE(file.key);
    auto bytes = table.get(file.key);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(as_text(*bytes), source_file(file.source));
  }
}

TEST(EmbeddedAssetTable, GetOfAnAbsentKeyGivesNothing) {
  auto table = embedded_asset_table();
  // get matches keys exactly: none of the request handling that serve_asset does (adding the
  // leading slash, dropping separators, percent decoding) applies here.
  for (std::string_view key :
       {"", "/", "app.js", "/App.js", "/app.js ", "/app.js/", "/index", "//app.js", "/style%2Ecss", "/nothing"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(table.get(key));
  }
  // A default table has no files, so every lookup gives nothing.
  EXPECT_FALSE(AssetTable{}.get("/index.html"));
}

TEST(EmbeddedAssetTable, ScriptHashesNameTheInjectedScript) {
  AssetProvider provider(embedded_asset_table());
  auto hashes = provider.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0], embedded::global_api_script_hash());
  // 53 is 8 for the "'sha256-" prefix, 44 base64 characters for the 32-byte digest and 1 for the
  // closing quote.
  EXPECT_EQ(hashes[0].size(), 53u);
  EXPECT_TRUE(hashes[0].starts_with("'sha256-"));
  EXPECT_TRUE(hashes[0].ends_with("'"));
}

struct EmbeddedCase {
  std::string_view request;
  std::string_view key;     // the file that answers
  std::string_view source;  // its source in the tree
  std::string_view mime;
  // The debug records the request should produce, in order; empty when the file is found directly.
  std::vector<std::string> records;
};

// On a miss the provider tries path.html, then path/index.html, then index.html, writing one
// record for each failed step; "/index" stops at its first fallback, while "/app.js%20" decodes to
// "app.js ", which matches nothing, so all three records appear.
TEST(ServeAsset, EmbeddedPages) {
  const EmbeddedCase cases[] = {
      {"/", "/index.html", "ui/index.html", "text/html", {}},
      {"", "/index.html", "ui/index.html", "text/html", {}},
      {"/index.html", "/index.html", "ui/index.html", "text/html", {}},
      {"/app.js", "/app.js", "ui/app.js", "text/javascript", {}},
      {"/style.css", "/style.css", "ui/style.css", "text/css", {}},
      {"app.js", "/app.js", "ui/app.js", "text/javascript", {}},
      // one trailing "/" is dropped
      {"/app.js/", "/app.js", "ui/app.js", "text/javascript", {}},
      // percent escapes are decoded, in either case of hex digit
      {"/style%2Ecss", "/style.css", "ui/style.css", "text/css", {}},
      {"/style%2ecss", "/style.css", "ui/style.css", "text/css", {}},
      {"/%61pp.js", "/app.js", "ui/app.js", "text/javascript", {}},
      // the key is made of the path's non-empty parts, however the separators came
      {"//app.js", "/app.js", "ui/app.js", "text/javascript", {}},
      {"/app.js//", "/app.js", "ui/app.js", "text/javascript", {}},
      {"/%2Fapp.js", "/app.js", "ui/app.js", "text/javascript", {}},
      {"/app.js%2F", "/app.js", "ui/app.js", "text/javascript", {}},
      // the ".html" fallback finds the markup after one record
      {"/index", "/index.html", "ui/index.html", "text/html", {"Asset `index` not found; fallback to index.html"}},
      // keys are case-sensitive: no file, so the markup after all three records
      {"/App.js", "/index.html", "ui/index.html", "text/html", all_fallbacks("App.js")},
      {"/nothing", "/index.html", "ui/index.html", "text/html", all_fallbacks("nothing")},
      {"/deep/er/path", "/index.html", "ui/index.html", "text/html", all_fallbacks("deep/er/path")},
      {"/app.js%20", "/index.html", "ui/index.html", "text/html", all_fallbacks("app.js ")},
  };
  // Shared by all cases; each serve call collects records through its own logger, so records do
  // not carry over between cases.
  AssetProvider provider(embedded_asset_table());
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "request '" << c.request << "'");
    auto served = serve(provider, c.request);
    ASSERT_TRUE(served.asset);
    EXPECT_EQ(served.asset->key, c.key);
    EXPECT_EQ(served.asset->mime, c.mime);
    EXPECT_EQ(as_text(served.asset->bytes), source_file(c.source));
    EXPECT_EQ(served.records, c.records);
  }
}

TEST(ServeAsset, WithoutALoggerStillFallsBack) {
  AssetProvider provider(embedded_asset_table());
  // No logger is passed, yet the fallback chain still runs and ends at the markup.
  auto served = serve_asset(provider, "/App.js");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->key, "/index.html");
}

}  // namespace
}  // namespace zephrik
