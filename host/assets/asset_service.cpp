/*
 * Answers a path with a self-contained result: the found entry's content type is copied and its
 * bytes unpacked, while a failed lookup becomes a 404 and a BrotliError a 500, each with a short
 * text body.
 */
#include "assets/asset_service.h"

#include "asset_table/asset_lookup.h"
#include "asset_table/brotli.h"

namespace tallyhold::assets {

namespace {

ServedAsset plain_failure(int status, std::string_view text) {
  return {status, "text/plain", std::vector<unsigned char>(text.begin(), text.end())};
}

}  // namespace

ServedAsset serve_asset(std::span<const AssetEntry> table, std::string_view path) {
  const auto* entry = find_asset(table, path);
  if (entry == nullptr) return plain_failure(404, "not found");
  try {
    return {200, std::string(entry->content_type), brotli_decompress(entry->brotli)};
  } catch (const BrotliError& error) {
    return plain_failure(500, error.what());
  }
}

}  // namespace tallyhold::assets
