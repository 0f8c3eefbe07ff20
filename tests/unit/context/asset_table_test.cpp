// The page-file table's reading: exact-key lookup and unpacking, over tables of the tests' own.
#include <gtest/gtest.h>

#include <random>

#include "context_fixtures.hpp"
#include "core/context/asset_table.hpp"

namespace zephrik {
namespace {

using testing::as_text;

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
