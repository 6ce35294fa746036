/*
 * Resolves a request path by trying a short, fixed list of spellings, each looked up by a linear
 * scan for an exact match.
 */
#include "asset_table/asset_lookup.h"

#include <string>

namespace tallyhold::assets {

namespace {

const AssetEntry* exact(std::span<const AssetEntry> table, std::string_view path) {
  for (const auto& entry : table) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

}  // namespace

const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path) {
  // One slash goes at most: "/guide/" becomes "/guide", but "//" becomes "/", which is not empty
  // and goes on to the candidates below.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return exact(table, kStartPage);

  const std::string wanted(path);
  for (const auto& candidate : {wanted, wanted + ".html", wanted + "/index.html"}) {
    if (const auto* entry = exact(table, candidate)) return entry;
  }
  return exact(table, kStartPage);
}

}  // namespace tallyhold::assets
