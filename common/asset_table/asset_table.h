#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tallyhold::assets {

// One file of the built interface: its path below the origin (beginning with
// "/"), its Brotli-compressed bytes and the content type it is served with.
struct AssetEntry {
  std::string_view path;
  std::span<const unsigned char> brotli;
  std::string_view content_type;
};

// The table compiled into the executable; generated from the interface build.
std::span<const AssetEntry> embedded_assets();

}  // namespace tallyhold::assets
