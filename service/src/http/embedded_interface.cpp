/*
 * Answers a request from a table of Brotli-compressed files held in memory. The lookup may yield
 * the start page for a path it does not name, so the entry's own path is compared with the request
 * before any header is set. The bytes then go out as stored or are decompressed first.
 */
#include "http/embedded_interface.hpp"

#include <string>

#include "asset_table/asset_lookup.h"
#include "asset_table/brotli.h"
#include "http/access_log.hpp"
#include "http/content_coding.hpp"
#include "http/static_files.hpp"

namespace tallyhold {

bool serve_embedded_interface(std::span<const assets::AssetEntry> table, const Request& request,
                              Response& res) {
  const bool hashed = request.path.starts_with("/assets/");
  const auto* entry = assets::find_asset(table, request.path);
  if (!entry) return false;
  // A missing built file must not load as the start page.
  if (hashed && entry->path != request.path) return false;
  if (entry->path == assets::kStartPage && request.path != assets::kStartPage &&
      !start_page_may_answer(request.path)) {
    return false;
  }
  // Built files may be cached for 365 days without asking again, so changed content needs a new
  // path. Other files are revalidated before each use.
  res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  res.set_header("Vary", "Accept-Encoding");
  // The table holds Brotli only: a client that prefers gzip gets the plain bytes.
  if (choose_coding(request.get_header_value("Accept-Encoding")) == ContentCoding::br) {
    res.set_content(std::string(entry->brotli.begin(), entry->brotli.end()), entry->content_type);
    res.set_header("Content-Encoding", "br");
    return true;
  }
  try {
    auto plain = assets::brotli_decompress(entry->brotli);
    res.set_content(std::string(plain.begin(), plain.end()), entry->content_type);
  } catch (const assets::BrotliError& error) {
    // The caller gets the same false as for an unknown path; only the log tells the two apart.
    log_error(std::string("embedded interface ") + std::string(entry->path) + ": " + error.what());
    return false;
  }
  return true;
}

}  // namespace tallyhold
