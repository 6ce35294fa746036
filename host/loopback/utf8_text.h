#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tallyhold {

// One decoded code point and the number of bytes it took.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

// Decodes the code point at the start of `text` with the strict rules of
// RFC 3629 (no overlong forms, no surrogates, nothing above U+10FFFF).
// Empty result: `text` is empty or does not start with a well-formed sequence.
std::optional<CodePoint> decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The Unicode White_Space property (the same set as Rust's char::is_whitespace).
bool is_unicode_white_space(char32_t c);

}  // namespace tallyhold
