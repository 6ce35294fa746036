#pragma once
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhold::text {

// The number of bytes of the well-formed UTF-8 character at the start of text
// (no overlong forms, no surrogates, nothing past U+10FFFF); 0 when ill-formed.
std::size_t utf8_sequence_length(std::string_view text);

bool valid_utf8(std::string_view text);

// Length in characters (code points); each ill-formed byte counts as one.
std::size_t length(std::string_view text);

// Drops Unicode white space, control and format characters (U+200B, U+FEFF,
// bidirectional marks, ...) from both ends. A text of nothing but invisible
// characters (those, and default-ignorable ones such as U+3164) trims to "".
std::string trim(std::string_view value);

// Characters a one-line name must not hold, because they break the line or
// make the name show other than what it holds: C0 and C1 controls (tab, line
// feed, BEL, ESC, DEL, NEL), the line and paragraph separators, and every
// bidirectional control: embeddings and overrides (U+202A-U+202E), isolates
// (U+2066-U+2069) and the marks U+200E, U+200F and U+061C, which change the
// order in which the digits and punctuation beside them are shown.
bool breaks_name(char32_t code);

// The first such character of a UTF-8 text, if any.
std::optional<char32_t> first_name_breaker(std::string_view text);

// The name as given; a 400 naming the field when it holds such a character.
std::string one_line_name(std::string_view field, std::string name);
std::optional<std::string> one_line_name(std::string_view field, std::optional<std::string> name);

inline std::string lower(std::string_view value) {
  std::string out(value);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

inline std::string upper(std::string_view value) {
  std::string out(value);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The form two names are compared in: trimmed and without regard to case.
inline std::string fold(std::string_view value) { return lower(trim(value)); }

}  // namespace tallyhold::text
