#pragma once
// The application's compiled-in identity, and the context built from it.
#include <string_view>

#include "core/context/app_context.hpp"
#include "core/version.hpp"

namespace zephrik::config {

inline constexpr std::string_view k_product_name = "ZEPHRIK Driver Station";
inline constexpr std::string_view k_version = k_project_version;
inline constexpr std::string_view k_identifier = "org.zephrik.driverstation";
inline constexpr std::string_view k_description =
    "ZEPHRIK Driver Station \xE2\x80\x94 video + gamepads for the ZEPHRIK RVQ simulator";
inline constexpr std::string_view k_package_name = "zephrik-station";
inline constexpr std::string_view k_frontend_dist = "../ui";

// The origin under which the shell serves the embedded page files.
inline constexpr std::string_view k_page_scheme = "zephrik";
inline constexpr std::string_view k_page_host = "zephrik.localhost";

}  // namespace zephrik::config

namespace zephrik {

// The page-file table over the files embedded at build time, which the run step hands over.
AssetTable embedded_asset_table();

// Builds the context from the page-file table that the run step hands over.
AppContext build_app_context(AssetTable assets);

}  // namespace zephrik
