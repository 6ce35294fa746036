/*
 * Turns the raw request target and urlencoded text into decoded strings. parse_target drops any
 * scheme and host, splits at the first '?', decodes the path and hands the rest to
 * parse_urlencoded, which splits into pairs before it decodes them. Both check UTF-8 only after
 * decoding, since escapes can form any byte.
 */
#include "http/target.hpp"

#include "domain/text.hpp"

namespace tallyhold {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text, bool plus_is_space, bool keep_slash) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The bound needs two characters after the '%', so "%4" at the end of the text is copied as it
    // is.
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      char byte = static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      if (keep_slash && byte == '/') {
        // Copies the three characters as written, so "%2f" keeps its lower case.
        out.append(text.substr(i, 3));
      } else {
        out += byte;
      }
      i += 2;
    } else {
      out += plus_is_space && c == '+' ? ' ' : c;
    }
  }
  return out;
}

}  // namespace

std::optional<Params> parse_urlencoded(std::string_view text) {
  Params params;
  while (!text.empty()) {
    auto end = text.find('&');
    std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (pair.empty()) continue;
    auto equals = pair.find('=');
    // Decoding comes after the splits, so an escaped separator stays data: "a%26b=1" gives the
    // name "a&b". Only the first '=' splits: "a=b=c" gives the value "b=c".
    std::string name = percent_decode(pair.substr(0, equals), true, false);
    std::string value = equals == std::string_view::npos
                            ? std::string()
                            : percent_decode(pair.substr(equals + 1), true, false);
    if (!text::valid_utf8(name) || !text::valid_utf8(value)) return std::nullopt;
    params.emplace(std::move(name), std::move(value));
  }
  return params;
}

std::optional<Target> parse_target(std::string_view target) {
  // Absolute form: drop the scheme and authority.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && text::lower(target.substr(0, scheme.size())) == scheme) {
      auto path_start = target.find_first_of("/?", scheme.size());
      if (path_start == std::string_view::npos) {
        target = "/";
      } else {
        std::string_view rest = target.substr(path_start);
        if (rest.front() == '?') return parse_target("/" + std::string(rest));
        target = rest;
      }
      break;
    }
  }
  if (target.empty() || target.front() != '/') return std::nullopt;
  auto question = target.find('?');
  Target out;
  out.path = percent_decode(target.substr(0, question), false, true);
  if (!text::valid_utf8(out.path)) return std::nullopt;
  if (question != std::string_view::npos) {
    auto params = parse_urlencoded(target.substr(question + 1));
    if (!params) return std::nullopt;
    out.params = std::move(*params);
  }
  return out;
}

}  // namespace tallyhold
