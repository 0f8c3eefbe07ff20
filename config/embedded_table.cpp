/*
 * Pairs the embedded page files with the global script's hash as one asset table.
 */
#include "config/app_config.hpp"
#include "config/embedded.hpp"

namespace zephrik {

AssetTable embedded_asset_table() {
  static const std::string_view hashes[] = {embedded::global_api_script_hash()};
  return AssetTable{embedded::page_files(), hashes};
}

}  // namespace zephrik
