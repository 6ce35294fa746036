/*
 * Picks a content type by looking up the last extension of a path in a small fixed table, ignoring
 * ASCII case.
 */
#include "asset_table/content_type.h"

#include <array>
#include <utility>

namespace tallyhold::assets {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".json", "application/json"},
    {".ico", "image/x-icon"},
    // The web app manifest: browsers read it only with its own type.
    {".webmanifest", "application/manifest+json"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  // Cut to the last segment first, so a dot in a folder name does not count: "/v1.2/readme" gives
  // "readme", which has no extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const auto extension = name.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    // Equal lengths keep the index below inside both strings and stop ".js" from matching ".json".
    if (extension.size() != suffix.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      char c = extension[i];
      // Only the path's side is lowered, so suffixes in kTypes must be written in lower case;
      // ".PNG" then matches ".png".
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != suffix[i]) same = false;
    }
    if (same) return type;
  }
  return "application/octet-stream";
}

}  // namespace tallyhold::assets
