#pragma once
// Small helpers shared by the context tests: files of the source tree, Brotli-packed fixtures and
// served requests with their debug records.
#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/context/asset_table.hpp"

namespace zephrik::testing {

inline std::string file_below(std::string_view root, std::string_view relative) {
  std::string path = std::string(root) + "/" + std::string(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a file below the source tree, e.g. "ui/app.js".
inline std::string source_file(std::string_view relative) { return file_below(ZEPHRIK_SOURCE_DIR, relative); }

// The bytes of a file that the build made, e.g. "config/global_api.js".
inline std::string built_file(std::string_view relative) { return file_below(ZEPHRIK_BUILD_DIR, relative); }

inline std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One complete Brotli stream of `text`.
inline std::vector<std::uint8_t> brotli_pack(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}

// A page-file table of our own, for paths the embedded table cannot show.
class FixtureFiles {
 public:
  FixtureFiles& add(std::string_view key, std::string_view text) {
    return add_stream(key, brotli_pack(text), text.size());
  }
  FixtureFiles& add_stream(std::string_view key, std::vector<std::uint8_t> stream, std::size_t raw_size) {
    const auto& k = keys_.emplace_back(key);
    const auto& s = streams_.emplace_back(std::move(stream));
    files_.push_back(StoredAsset{k, s, raw_size});
    return *this;
  }
  AssetTable table() const { return AssetTable{files_, {}}; }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> streams_;
  std::vector<StoredAsset> files_;
};

// The three debug records of a path that names no file, in order.
inline std::vector<std::string> all_fallbacks(const std::string& path) {
  return {"Asset `" + path + "` not found; fallback to " + path + ".html",
          "Asset `" + path + "` not found; fallback to " + path + "/index.html",
          "Asset `" + path + "` not found; fallback to index.html"};
}

// What serving one request path gave, and the debug records it wrote on the way.
struct Served {
  std::optional<ServedAsset> asset;
  std::vector<std::string> records;
};

inline Served serve(const AssetProvider& provider, std::string_view path) {
  Served out;
  out.asset = serve_asset(provider, path, [&](const std::string& text) { out.records.push_back(text); });
  return out;
}

}  // namespace zephrik::testing
