/*
 * Narrows a request line step by step to a token: the line to its second piece, that to its query,
 * the query to the value of one pair. The steps pass views into the caller's line, and a copy is
 * made only for the token found.
 */
#include "request_line.h"

#include "utf8_text.h"

namespace tallyhold {

namespace {

// The second run of non-white-space characters, if any. `line` is valid UTF-8.
std::optional<std::string_view> second_piece(std::string_view line) {
  int index = 0;
  std::size_t start = 0;
  bool inside = false;
  std::size_t pos = 0;
  while (pos <= line.size()) {
    bool white = true;  // the end of the line closes a piece like white space does
    std::size_t step = 1;
    if (pos < line.size()) {
      const auto point = decode_utf8(line.substr(pos));
      if (!point) return std::nullopt;
      white = is_unicode_white_space(point->value);
      step = point->length;
    }
    if (!white && !inside) {
      inside = true;
      start = pos;
    } else if (white && inside) {
      inside = false;
      // For "GET /x HTTP", the first piece closes at 3 and raises the index to 1; the second runs
      // from 4 to 6 and gives "/x".
      if (index == 1) return line.substr(start, pos - start);
      ++index;
    }
    pos += step;
  }
  return std::nullopt;
}

// "/cb?a=1?token=x" gives "a=1", so a token after the second question mark is not seen.
std::optional<std::string_view> query_of(std::string_view target) {
  const auto first = target.find('?');
  if (first == std::string_view::npos) return std::nullopt;
  auto query = target.substr(first + 1);
  const auto second = query.find('?');
  if (second != std::string_view::npos) query = query.substr(0, second);
  return query;
}

// Cuts each pair at its first equals sign, so "token=a=b" gives "a=b". A pair without one is
// passed over.
std::optional<std::string> token_from_query(std::string_view query) {
  while (true) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == "token") {
      return std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

std::optional<std::string> token_from_request_line(std::string_view line) {
  // Checks the whole line first, so a bad byte beyond the target also rejects it.
  if (!is_valid_utf8(line)) return std::nullopt;
  const auto target = second_piece(line);
  if (!target) return std::nullopt;
  const auto query = query_of(*target);
  if (!query) return std::nullopt;
  return token_from_query(*query);
}

}  // namespace tallyhold
