#include "http/embedded_interface.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "assets/asset_lookup.h"
#include "assets/brotli.h"
#include "http/access_log.hpp"

namespace tallyhold {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool zero_quality(std::string_view parameters) {
  auto q = parameters.find("q=");
  if (q == std::string_view::npos) return false;
  std::string_view value = trimmed(parameters.substr(q + 2));
  if (value.empty() || value.front() != '0') return false;
  value.remove_prefix(1);
  if (value.empty()) return true;
  if (value.front() != '.') return false;
  value.remove_prefix(1);
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '0'; });
}

}  // namespace

bool accepts_brotli(std::string_view accept_encoding) {
  std::size_t start = 0;
  while (start <= accept_encoding.size()) {
    auto end = accept_encoding.find(',', start);
    if (end == std::string_view::npos) end = accept_encoding.size();
    std::string_view item = accept_encoding.substr(start, end - start);
    auto semicolon = item.find(';');
    std::string_view coding = trimmed(item.substr(0, semicolon));
    std::string_view parameters =
        semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
    if (equals_ignoring_case(coding, "br")) return !zero_quality(parameters);
    start = end + 1;
  }
  return false;
}

bool serve_embedded_interface(std::span<const assets::AssetEntry> table, const Request& request,
                              Response& res) {
  const bool hashed = request.path.starts_with("/assets/");
  const auto* entry = assets::find_asset(table, request.path);
  if (!entry) return false;
  // A missing built asset must not load as the start page.
  if (hashed && entry->path != request.path) return false;
  res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  res.set_header("Vary", "Accept-Encoding");
  if (accepts_brotli(request.get_header_value("Accept-Encoding"))) {
    res.set_content(std::string(entry->brotli.begin(), entry->brotli.end()), entry->content_type);
    res.set_header("Content-Encoding", "br");
    return true;
  }
  try {
    auto plain = assets::brotli_decompress(entry->brotli);
    res.set_content(std::string(plain.begin(), plain.end()), entry->content_type);
  } catch (const assets::BrotliError& error) {
    log_error(std::string("embedded interface ") + std::string(entry->path) + ": " + error.what());
    return false;
  }
  return true;
}

}  // namespace tallyhold
