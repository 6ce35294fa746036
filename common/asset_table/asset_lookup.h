#pragma once

#include <span>
#include <string_view>

#include "asset_table/asset_table.h"

namespace tallyhold::assets {

inline constexpr std::string_view kStartPage = "/index.html";

// The entry that answers a request for `path`: the path itself, then with
// ".html", then with "/index.html", else the start page, so that every route
// of the interface loads the start page. Null only if the table lacks it.
const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path);

}  // namespace tallyhold::assets
