/*
 * Turns the text of an HTTP/1.x request head into its parts and looks values up in them. head_end
 * tells where the head stops in the bytes at hand, parse_request_head splits it into method,
 * target, version and fields, and the remaining functions pick out fields, cookies, query values
 * and list tokens. Input that does not parse and values that are not found come back as nullopt,
 * an empty list or false. Nothing here undoes percent-escapes. Returned string_views point into
 * the caller's text or RequestHead, which must outlive them.
 */
#include "shell/browser_window/http_request.h"

#include <algorithm>
#include <cctype>

namespace tallyhold::shell::browser_window {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7f can have.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_token_char(unsigned char c) {
  return std::isalnum(c) != 0 ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

// Bytes from 0x80 up pass; NUL, a stray CR and other control characters except tab do not.
bool is_field_value(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); });
}

// The next line of `text` without its CRLF (a bare LF ends a line too).
std::string_view next_line(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // Without an LF the rest counts as the line and `text` becomes empty, so a caller's loop over it
  // ends.
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// Gives the offset just past the blank line: 18 for "GET / HTTP/1.1\r\n\r\n" (14 + 4). nullopt
// means that no blank line is there yet.
std::optional<std::size_t> head_end(std::string_view bytes) {
  const auto crlf = bytes.find("\r\n\r\n");
  const auto lf = bytes.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::nullopt;
  // When both endings occur, the earlier one ends the head; the later one belongs to what follows
  // it.
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) {
    return crlf + 4;
  }
  return lf + 2;
}

std::optional<RequestHead> parse_request_head(std::string_view text) {
  RequestHead head;
  const auto request_line = next_line(text);
  const auto first_space = request_line.find(' ');
  const auto last_space = request_line.rfind(' ');
  // Equal positions mean a single space, so a part is missing. With more than two spaces the extra
  // ones land in the target, which is_visible_ascii then refuses.
  if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
  head.method = std::string(request_line.substr(0, first_space));
  head.target = std::string(request_line.substr(first_space + 1, last_space - first_space - 1));
  head.version = std::string(request_line.substr(last_space + 1));
  if (head.method.empty() || !std::all_of(head.method.begin(), head.method.end(), [](char c) {
        return is_token_char(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  if (head.target.empty() || !is_visible_ascii(head.target)) return std::nullopt;
  if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0") return std::nullopt;

  while (!text.empty()) {
    const auto line = next_line(text);
    if (line.empty()) return head;                                         // the blank line
    if (line.front() == ' ' || line.front() == '\t') return std::nullopt;  // folded
    const auto colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const auto name = line.substr(0, colon);
    // A space is no token character, so "Host : x" is refused as well.
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return is_token_char(static_cast<unsigned char>(c)); })) {
      return std::nullopt;
    }
    const auto value = trim(line.substr(colon + 1));
    if (!is_field_value(value)) return std::nullopt;
    // Names are stored in lower case, and field_values compares exactly, so lookups must pass
    // lower-case names.
    head.fields.emplace_back(lower(name), std::string(value));
  }
  return std::nullopt;  // no blank line
}

std::vector<std::string_view> field_values(const RequestHead& head, std::string_view name) {
  std::vector<std::string_view> out;
  for (const auto& [field, value] : head.fields) {
    if (field == name) out.push_back(value);
  }
  return out;
}

// A repeated field counts as absent, so no caller has to choose between two values.
std::optional<std::string_view> single_field(const RequestHead& head, std::string_view name) {
  const auto values = field_values(head, name);
  if (values.size() != 1) return std::nullopt;
  return values.front();
}

// The first cookie of that name wins, matched case-sensitively. Only the first '=' splits a pair:
// k="x=y" gives x=y for k.
std::optional<std::string> cookie_value(std::string_view cookie_field, std::string_view name) {
  while (!cookie_field.empty()) {
    const auto end = cookie_field.find(';');
    const auto pair = trim(cookie_field.substr(0, end));
    cookie_field.remove_prefix(end == std::string_view::npos ? cookie_field.size() : end + 1);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (trim(pair.substr(0, equals)) == name) {
      auto value = trim(pair.substr(equals + 1));
      // The size check keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
  }
  return std::nullopt;
}

std::string_view target_path(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

// For "/x?a=1&k=2#f", k gives "2". A name without '=' gives an empty string, which differs from
// nullopt for a missing name.
std::optional<std::string> query_value(std::string_view target, std::string_view name) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  auto query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto end = query.find('&');
    const auto pair = query.substr(0, end);
    query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
    const auto equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      return std::string(equals == std::string_view::npos ? std::string_view{}
                                                          : pair.substr(equals + 1));
    }
  }
  return std::nullopt;
}

// Compares whole list elements, ignoring case: "keep-alive, Upgrade" has "upgrade", but "upgraded"
// does not match it.
bool has_token(std::string_view list, std::string_view token) {
  const auto wanted = lower(token);
  while (!list.empty()) {
    const auto end = list.find(',');
    if (lower(trim(list.substr(0, end))) == wanted) return true;
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return false;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered over the full length instead of returning at the first, so the time
  // taken does not tell how many leading bytes matched.
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace tallyhold::shell::browser_window
