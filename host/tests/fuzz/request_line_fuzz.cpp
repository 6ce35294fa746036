// libFuzzer target for the loopback request-line parser. Besides crashes and
// sanitizer findings it checks the parser against a plain second reading of
// the same rules, written over decoded code points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "request_line.h"
#include "utf8_text.h"

namespace {

using tallyhold::decode_utf8;
using tallyhold::is_unicode_white_space;

std::optional<std::string> reference_token(std::string_view line) {
  // Decode everything first; any malformed sequence means an empty line.
  std::vector<std::pair<char32_t, std::size_t>> points;  // value, byte offset
  for (std::size_t at = 0; at < line.size();) {
    const auto point = decode_utf8(line.substr(at));
    if (!point) return std::nullopt;
    points.emplace_back(point->value, at);
    at += point->length;
  }
  std::vector<std::string_view> pieces;
  std::optional<std::size_t> start;
  for (std::size_t i = 0; i <= points.size(); ++i) {
    const std::size_t offset = i < points.size() ? points[i].second : line.size();
    const bool white = i == points.size() || is_unicode_white_space(points[i].first);
    if (white && start) {
      pieces.push_back(line.substr(*start, offset - *start));
      start.reset();
    } else if (!white && !start) {
      start = offset;
    }
  }
  if (pieces.size() < 2) return std::nullopt;

  std::vector<std::string_view> parts;  // the target split at every "?"
  std::string_view rest = pieces[1];
  for (auto q = rest.find('?'); q != std::string_view::npos; q = rest.find('?')) {
    parts.push_back(rest.substr(0, q));
    rest.remove_prefix(q + 1);
  }
  parts.push_back(rest);
  if (parts.size() < 2) return std::nullopt;

  std::string_view query = parts[1];
  std::vector<std::string_view> pairs;
  for (auto a = query.find('&'); a != std::string_view::npos; a = query.find('&')) {
    pairs.push_back(query.substr(0, a));
    query.remove_prefix(a + 1);
  }
  pairs.push_back(query);
  for (const auto pair : pairs) {
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (pair.substr(0, eq) == "token") return std::string(pair.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto token = tallyhold::token_from_request_line(line);
  if (token != reference_token(line)) std::abort();
  if (token) {
    if (line.find("token=" + *token) == std::string_view::npos) std::abort();
    if (token->find_first_of("&? \t\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
