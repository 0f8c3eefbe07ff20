#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zephrik {

// One embedded page file: its key ("/app.js"), its Brotli stream and its size once unpacked.
struct StoredAsset {
  std::string_view key;
  std::span<const std::uint8_t> stored;
  std::size_t raw_size = 0;
};

}  // namespace zephrik
