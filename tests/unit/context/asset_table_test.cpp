// The embedded page-file table: its entries, exact-key lookup and unpacking.
#include <gtest/gtest.h>

#include <random>

#include "context_fixtures.hpp"
#include "core/context/asset_table.hpp"
#include "core/context/embedded.hpp"

namespace zephrik {
namespace {

using testing::as_text;
using testing::source_file;

struct PageFile {
  std::string_view key;
  std::string_view source;
};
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
    EXPECT_EQ(table.files[i].raw_size, source_file(k_page_files[i].source).size());
    EXPECT_LT(table.files[i].stored.size(), table.files[i].raw_size);  // stored packed
  }

  AssetProvider provider(table);
  auto entries = provider.iterate();
  ASSERT_EQ(entries.size(), std::size(k_page_files));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].first, k_page_files[i].key);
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
  for (std::string_view key : {"", "/", "app.js", "/App.js", "/app.js ", "/app.js/", "/index", "//app.js",
                               "/style%2Ecss", "/nothing"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(table.get(key));
  }
  EXPECT_FALSE(AssetTable{}.get("/index.html"));
}

TEST(EmbeddedAssetTable, ScriptHashesNameTheInjectedScript) {
  AssetProvider provider(embedded_asset_table());
  auto hashes = provider.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0], embedded::global_api_script_hash());
  EXPECT_EQ(hashes[0].size(), 53u);
  EXPECT_TRUE(hashes[0].starts_with("'sha256-"));
  EXPECT_TRUE(hashes[0].ends_with("'"));
}

TEST(AssetTableGet, UnpacksStreamsLongerThanOneWorkingBuffer) {
  // Random bytes do not compress, so the stream itself spans several 4,096-byte reads.
  std::mt19937 random(7);
  std::string noise(20000, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  std::string text(50000, 'z');  // and this one unpacks into many output buffers
  testing::FixtureFiles files;
  files.add("/noise.bin", noise).add("/long.txt", text);
  auto table = files.table();
  ASSERT_GT(table.files[0].stored.size(), 3u * 4096u);

  auto got_noise = table.get("/noise.bin");
  ASSERT_TRUE(got_noise);
  EXPECT_EQ(as_text(*got_noise), noise);
  auto got_text = table.get("/long.txt");
  ASSERT_TRUE(got_text);
  EXPECT_EQ(as_text(*got_text), text);
}

// A stream that unpacks to a size other than the one stored with it is as bad as one that does
// not decode.
TEST(AssetTableGet, GivesOnlyWhatUnpacksToTheStoredSize) {
  const std::string text(1000, 'w');
  struct Case {
    std::string_view name;
    std::string_view text;
    std::size_t raw_size;
    bool found;
  };
  const Case cases[] = {
      {"the stored size", text, text.size(), true},
      {"one byte more than stored", text, text.size() - 1, false},
      {"one byte less than stored", text, text.size() + 1, false},
      {"nothing where something is stored", "", 1, false},
      {"an empty file", "", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FixtureFiles files;
    files.add_stream("/file.txt", testing::brotli_pack(c.text), c.raw_size);
    auto bytes = files.table().get("/file.txt");
    ASSERT_EQ(bytes.has_value(), c.found);
    if (bytes) {
      EXPECT_EQ(as_text(*bytes), c.text);
    }
  }
}

TEST(AssetTableGet, IncompleteStreamGivesNothing) {
  auto stream = testing::brotli_pack(std::string(10000, 'q') + "tail");
  stream.resize(stream.size() / 2);
  testing::FixtureFiles files;
  files.add_stream("/cut.txt", stream, 10004).add_stream("/empty.txt", {}, 0);
  EXPECT_FALSE(files.table().get("/cut.txt"));
  EXPECT_FALSE(files.table().get("/empty.txt"));
}

}  // namespace
}  // namespace zephrik
