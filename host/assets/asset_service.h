#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table/asset_table.h"

namespace tallyhold::assets {

struct ServedAsset {
  int status = 200;
  std::string content_type;
  std::vector<unsigned char> body;
};

// The answer to the web view's request for `path` under the embedded origin:
// the matching entry, decompressed. A table without a start page, or an entry
// that does not decode, gives a plain-text failure instead of a broken page.
ServedAsset serve_asset(std::span<const AssetEntry> table, std::string_view path);

}  // namespace tallyhold::assets
