/*
 * Checks the strict UTF-8 decoder, the whole-text validator built on it, and the white space test.
 * The decoder cases sit on the edges of the ranges, where an off-by-one in a lead byte or minimum
 * check would show. The white space test combines fixed lists with a sweep over the code points.
 */
#include "utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyhold {
namespace {

TEST(Utf8Text, DecodesEachSequenceLength) {
  struct Case {
    std::string bytes;
    char32_t value;
    std::size_t length;
  };
  // The first and last values of the sequence lengths, plus 0xD7FF and 0xE000, which lie on either
  // side of the surrogates. The last case has four more bytes after the character: they must be
  // ignored and the length must stay 3.
  const Case cases[] = {
      {"A", U'A', 1},
      {std::string(1, '\0'), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xE3\x80\x80rest", 0x3000, 3},
  };
  for (const auto& c : cases) {
    const auto point = decode_utf8(c.bytes);
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(point.has_value()) << testing::PrintToString(c.bytes);
    EXPECT_EQ(point->value, c.value) << testing::PrintToString(c.bytes);
    EXPECT_EQ(point->length, c.length) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Text, RefusesMalformedSequences) {
  // Some of these have correct lead and continuation bits and fail only on the decoded value. E0
  // 9F BF gives 0x7FF, below the three-byte minimum of 0x800, and F4 90 80 80 gives 0x110000, just
  // above the limit.
  const std::string malformed[] = {
      "",                  // nothing to decode
      "\x80",              // continuation without lead
      "\xBF",              // continuation without lead
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong
      "\xE0\x9F\xBF",      // overlong three-byte form
      "\xF0\x8F\xBF\xBF",  // overlong four-byte form
      "\xED\xA0\x80",      // high surrogate
      "\xED\xBF\xBF",      // low surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // lead byte never used
      "\xFF",              // lead byte never used
      "\xC3",              // truncated
      "\xE3\x80",          // truncated
      "\xE3\x80\x41",      // continuation missing
  };
  for (const auto& bytes : malformed) {
    EXPECT_FALSE(decode_utf8(bytes).has_value()) << testing::PrintToString(bytes);
    // Empty text is the one input on which the two functions differ: there is no code point to
    // decode, yet a text without any bytes is valid.
    if (!bytes.empty()) {
      EXPECT_FALSE(is_valid_utf8(bytes)) << testing::PrintToString(bytes);
    }
  }
  // A good beginning must not hide a truncated end, so the validator has to walk the whole text.
  EXPECT_FALSE(is_valid_utf8("valid start then \xC3"));
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("GET /callback?token=caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"));
}

TEST(Utf8Text, WhiteSpaceIsExactlyTheUnicodeWhiteSpaceProperty) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(is_unicode_white_space(c)) << std::hex << uint32_t(c);

  // Neighbours and look-alikes that are not white space.
  const char32_t other[] = {0x00,   0x08,   0x0E,   0x1C,   0x1F,   0x21,    0x84,
                            0x86,   0x9F,   0xA1,   0x167F, 0x1681, 0x180E,  0x1FFF,
                            0x200B, 0x200C, 0x200D, 0x2027, 0x202A, 0x202E,  0x2030,
                            0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x10FFFF};
  for (char32_t c : other) EXPECT_FALSE(is_unicode_white_space(c)) << std::hex << uint32_t(c);

  // The list above holds 25 distinct values that must be true, so a total of 25 proves that no
  // other code point is accepted.
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) count += is_unicode_white_space(c) ? 1 : 0;
  EXPECT_EQ(count, 25);  // the size of the property in every Unicode version since 6.3
}

}  // namespace
}  // namespace tallyhold
