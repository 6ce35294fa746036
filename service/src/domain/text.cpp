/*
 * Checks, measures and trims UTF-8 text, and finds characters that do not belong in a one-line
 * name. utf8_sequence_length decides what is well formed, and decode_at builds on it to step
 * through the text character by character. An ill-formed byte is passed over as one unit with code
 * -1, so the loops move forward on any input. Rejecting such bytes is left to valid_utf8.
 */
#include "domain/text.hpp"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>

#include "domain/domain_error.hpp"

namespace tallyhold::text {

namespace {

struct Decoded {
  UChar32 code = -1;  // -1: an ill-formed byte
  std::size_t size = 1;
};

Decoded decode_at(std::string_view text, std::size_t at) {
  std::size_t size = utf8_sequence_length(text.substr(at));
  if (size == 0) return {};
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  // Joins the payload bits of the bytes: for C3 A9, 0x03 shifted by 6 plus 0x29 gives 0xE9, "é".
  // The length check has already validated the bytes, so none is tested again.
  UChar32 code = size == 1   ? byte(0)
                 : size == 2 ? (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)
                 : size == 3 ? (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)
                             : (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 |
                                   (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  return {code, size};
}

// Characters that show nothing at the edge of a name.
bool trimmable(UChar32 code) {
  // Ill-formed bytes are kept, and they also count as visible.
  if (code < 0) return false;
  if (u_isUWhiteSpace(code)) return true;
  auto category = u_charType(code);
  if (category == U_CONTROL_CHAR) return true;
  // Tag characters end flag sequences such as England's; they stay.
  return category == U_FORMAT_CHAR && !(code >= 0xE0000 && code <= 0xE007F);
}

// Wider than trimmable: it adds tag characters and ignorable ones such as the Hangul filler
// U+3164. These stay at the edge of a visible name, but a name made of nothing else counts as
// empty.
bool invisible(UChar32 code) {
  return code >= 0 && (trimmable(code) || u_charType(code) == U_FORMAT_CHAR ||
                       u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT));
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t size;
  std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // The size test must come first, as byte(1) would read past the end of a cut-off sequence.
  if (text.size() < size || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return size;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Plain ASCII runs are the common case.
    if (static_cast<std::uint8_t>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t size = utf8_sequence_length(text.substr(at));
    if (size == 0) return false;
    at += size;
  }
  return true;
}

// Counts code points, not what a reader sees as letters: an "e" followed by a combining accent
// counts as 2. An ill-formed byte counts as 1.
std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) at += decode_at(text, at).size;
  return count;
}

std::string trim(std::string_view value) {
  bool visible = false;
  // In " a b " the span runs from 1 to 4 and gives "a b"; the inner space stays. A visible
  // character is also a kept one, so the span is set whenever the visibility check below passes.
  std::size_t begin = value.size(), end = 0;  // the span from the first to the last kept character
  for (std::size_t at = 0; at < value.size();) {
    Decoded c = decode_at(value, at);
    if (!invisible(c.code)) visible = true;
    if (!trimmable(c.code)) {
      begin = std::min(begin, at);
      end = at + c.size;
    }
    at += c.size;
  }
  if (!visible) return {};
  return std::string(value.substr(begin, end - begin));
}

// Tabs and line feeds fall under the control range. The zero-width joiner U+200D is not included,
// so joined emoji pass.
bool breaks_name(char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;  // C0, DEL, C1
  if (code == 0x2028 || code == 0x2029) return true;               // line, paragraph
  if (code == 0x200E || code == 0x200F || code == 0x061C) return true;
  return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::optional<char32_t> first_name_breaker(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    Decoded c = decode_at(text, at);
    // The sign is tested before the cast, which would turn -1 into a huge code.
    if (c.code >= 0 && breaks_name(static_cast<char32_t>(c.code))) {
      return static_cast<char32_t>(c.code);
    }
    at += c.size;
  }
  return std::nullopt;
}

std::string one_line_name(std::string_view field, std::string name) {
  if (auto found = first_name_breaker(name)) {
    // Room for the longest form, "U+10FFFF", and its terminator; a line feed shows as "U+000A".
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*found));
    throw bad_field(field, std::string("must be one line of plain text, without control or "
                                       "text-direction characters (holds ") +
                               code + ")");
  }
  return name;
}

std::optional<std::string> one_line_name(std::string_view field, std::optional<std::string> name) {
  // Calls the std::string overload for its exception alone; the returned copy is dropped. An
  // absent name passes.
  if (name) one_line_name(field, *name);
  return name;
}

}  // namespace tallyhold::text
