#pragma once
// The page-file table that the context holds, and the shell's way of serving a request path from it.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context/stored_asset.hpp"

namespace zephrik {

// The page-file table: a record over static data that owns no memory.
struct AssetTable {
  std::span<const StoredAsset> files;  // in entry order
  std::span<const std::string_view> global_script_hashes;

  // The unpacked bytes of the file stored under exactly `key`, or nothing.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
};

// The asset provider that the context owns: the table and its operations.
class AssetProvider {
 public:
  explicit AssetProvider(AssetTable table) : table_(table) {}

  void setup() const {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const { return table_.get(key); }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iterate() const;
  std::vector<std::string_view> script_hashes(std::string_view page_key) const;
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

// Where served bytes came from and their content type.
struct ServedAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::string_view mime;
};

using DebugLog = std::function<void(const std::string&)>;

// Serves a request path of the page origin: exact file, then path + ".html", path + "/index.html"
// and "index.html", logging each fallback at debug level. Nothing when even the last try fails.
std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path,
                                       const DebugLog& debug = {});

// Content type for a key by its extension.
std::string_view mime_type_for(std::string_view key);

}  // namespace zephrik
