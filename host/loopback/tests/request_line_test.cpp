/*
 * Checks token_from_request_line with tables of single lines, each run as a named test of its own
 * through one shared body. The tables follow the stages of the parser: how the query is cut into
 * pairs, which characters separate the pieces of the line, and which byte sequences make the whole
 * line count as empty. No sockets are involved, so a line can hold any bytes, including ones a
 * browser would not send.
 */
#include "request_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tallyhold {
namespace {

// One line and the token expected from it. nullopt and an empty string are different results: the
// first means that no pair named token was found, the second that one was found with nothing after
// its equals sign.
struct LineCase {
  const char* name;
  std::string line;
  std::optional<std::string> token;
};

// GoogleTest finds this overload by argument type, so it has to stay in the namespace of LineCase.
// Failures then show the case name in place of a dump of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to its base; it gives the test body and the three tables below a common suite name.
class TokenFromRequestLine : public testing::TestWithParam<LineCase> {};

TEST_P(TokenFromRequestLine, FindsTheFirstTokenPairOfTheQuery) {
  const auto& c = GetParam();
  EXPECT_EQ(token_from_request_line(c.line), c.token);
}

using std::nullopt;
using namespace std::string_literals;

// Rules for target and query. In "?token=x?y=1" the second question mark ends the query, leaving
// "token=x"; in "?a=1?token=x" only "a=1" is left, so there is no token. "?&&token=x&" starts with
// two empty pairs, which have no equals sign and are passed over. An empty first value still wins
// over a later full one. The NUL case needs the s suffix on both strings, since a plain literal
// would be cut at its first NUL when turned into a std::string.
INSTANTIATE_TEST_SUITE_P(
    QueryRules, TokenFromRequestLine,
    testing::Values(
        LineCase{"plain_callback", "GET /callback?token=abc HTTP/1.1\r\n", "abc"},
        LineCase{"without_line_end", "GET /callback?token=abc HTTP/1.1", "abc"},
        LineCase{"percent_escapes_kept", "GET /callback?token=a%2Bb%3D%20c HTTP/1.1\r\n",
                 "a%2Bb%3D%20c"},
        LineCase{"plus_kept", "GET /callback?token=a+b HTTP/1.1\r\n", "a+b"},
        LineCase{"equals_inside_value", "GET /callback?token=a=b== HTTP/1.1\r\n", "a=b=="},
        LineCase{"first_of_two_tokens", "GET /callback?token=first&token=second HTTP/1.1\r\n",
                 "first"},
        LineCase{"token_after_other_pairs", "GET /callback?state=x&token=t1&code=2 HTTP/1.1\r\n",
                 "t1"},
        LineCase{"empty_value", "GET /callback?token= HTTP/1.1\r\n", ""},
        LineCase{"empty_value_wins_over_later", "GET /callback?token=&token=x HTTP/1.1\r\n", ""},
        LineCase{"name_without_equals", "GET /callback?token HTTP/1.1\r\n", nullopt},
        LineCase{"name_without_equals_then_pair", "GET /callback?token&token=x HTTP/1.1\r\n", "x"},
        LineCase{"no_token_pair", "GET /callback?code=1&state=2 HTTP/1.1\r\n", nullopt},
        LineCase{"no_question_mark", "GET /callback HTTP/1.1\r\n", nullopt},
        LineCase{"empty_query", "GET /callback? HTTP/1.1\r\n", nullopt},
        LineCase{"after_second_question_mark", "GET /callback?a=1?token=x HTTP/1.1\r\n", nullopt},
        LineCase{"second_question_mark_ends_value", "GET /callback?token=x?y=1 HTTP/1.1\r\n", "x"},
        LineCase{"name_is_case_sensitive", "GET /callback?Token=x&TOKEN=y HTTP/1.1\r\n", nullopt},
        LineCase{"name_must_match_whole", "GET /callback?tokens=x&xtoken=y HTTP/1.1\r\n", nullopt},
        LineCase{"empty_pairs_skipped", "GET /callback?&&token=x& HTTP/1.1\r\n", "x"},
        LineCase{"fragment_is_not_special", "GET /callback?token=x#frag HTTP/1.1\r\n", "x#frag"},
        LineCase{"ampersand_ends_value", "GET /callback?token=x&y HTTP/1.1\r\n", "x"},
        LineCase{"any_method_and_path", "POST /elsewhere?token=p HTTP/1.0\r\n", "p"},
        LineCase{"target_only_query", "GET ?token=q HTTP/1.1\r\n", "q"},
        LineCase{"absolute_form_target",
                 "GET http://127.0.0.1:5555/callback?token=abs HTTP/1.1\r\n", "abs"},
        LineCase{"third_piece_ignored", "GET /x /callback?token=y\r\n", nullopt},
        LineCase{"nul_byte_kept", "GET /callback?token=a\0b HTTP/1.1\r\n"s, "a\0b"s},
        LineCase{"non_ascii_value_kept", "GET /callback?token=caf\xC3\xA9 HTTP/1.1\r\n",
                 "caf\xC3\xA9"},
        LineCase{"long_token", "GET /callback?token=" + std::string(20000, 'k') + " HTTP/1.1\r\n",
                 std::string(20000, 'k')}));

// Separators between the pieces. A character that is not white space joins what stands on both
// sides: with U+001F after GET, the first piece is "GET", that byte and the target together, so
// the second piece is "HTTP/1.1", which has no query. Inside a value such a character is kept as
// part of the token. Lines without a third piece show that the end of the line closes the target
// too. Some literals are split because a following b would be read as one more digit of the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    WhiteSpace, TokenFromRequestLine,
    testing::Values(
        LineCase{"empty_line", "", nullopt}, LineCase{"only_white_space", " \t\r\n", nullopt},
        LineCase{"method_only", "GET\r\n", nullopt},
        LineCase{"leading_white_space", "  \t GET /callback?token=x HTTP/1.1\r\n", "x"},
        LineCase{"runs_of_spaces", "GET    /callback?token=x    HTTP/1.1\r\n", "x"},
        LineCase{"tabs", "GET\t/callback?token=x\tHTTP/1.1\r\n", "x"},
        LineCase{"carriage_returns", "GET\r/callback?token=x\r\n", "x"},
        LineCase{"vertical_tab_and_form_feed", "GET\v/callback?token=x\fHTTP/1.1", "x"},
        LineCase{"space_inside_value_ends_it", "GET /callback?token=a b HTTP/1.1\r\n", "a"},
        LineCase{"next_line_u0085", "GET\xC2\x85/callback?token=x\xC2\x85HTTP/1.1", "x"},
        LineCase{"no_break_space_u00a0", "GET\xC2\xA0/callback?token=x\xC2\xA0HTTP/1.1", "x"},
        LineCase{"ogham_space_u1680", "GET\xE1\x9A\x80/callback?token=x", "x"},
        LineCase{"en_quad_u2000", "GET\xE2\x80\x80/callback?token=x", "x"},
        LineCase{"hair_space_u200a", "GET\xE2\x80\x8A/callback?token=x", "x"},
        LineCase{"line_separator_u2028", "GET\xE2\x80\xA8/callback?token=x", "x"},
        LineCase{"paragraph_separator_u2029", "GET\xE2\x80\xA9/callback?token=x", "x"},
        LineCase{"narrow_no_break_space_u202f", "GET\xE2\x80\xAF/callback?token=x", "x"},
        LineCase{"medium_math_space_u205f", "GET\xE2\x81\x9F/callback?token=x", "x"},
        LineCase{"ideographic_space_u3000", "GET\xE3\x80\x80/callback?token=x\xE3\x80\x80HTTP",
                 "x"},
        LineCase{"zero_width_space_u200b_is_not_white",
                 "GET /callback?token=a\xE2\x80\x8B"
                 "b HTTP/1.1",
                 "a\xE2\x80\x8B"
                 "b"},
        LineCase{"mongolian_vowel_separator_u180e_is_not_white",
                 "GET\xE1\xA0\x8E/callback?token=x HTTP/1.1", nullopt},
        LineCase{"byte_order_mark_ufeff_is_not_white", "GET /callback?token=x\xEF\xBB\xBF HTTP",
                 "x\xEF\xBB\xBF"},
        LineCase{"unit_separator_u001f_is_not_white", "GET\x1F/callback?token=x HTTP/1.1",
                 nullopt}));

// Each line holds a token pair that could be found if the bytes were not checked, so nullopt comes
// from the UTF-8 check. In the first and last cases the bad bytes lie after the target, which
// shows that the whole line is checked and not just the part in use. C0 AF is a two-byte form of
// the slash, ED A0 80 encodes a surrogate, F4 90 80 80 would be U+110000, one past the last code
// point, and E3 80 lacks its third byte.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8CountsAsEmpty, TokenFromRequestLine,
    testing::Values(
        LineCase{"stray_byte_after_token", "GET /callback?token=x HTTP/1.1\xFF\r\n", nullopt},
        LineCase{"stray_byte_in_token", "GET /callback?token=x\x80y HTTP/1.1\r\n", nullopt},
        LineCase{"overlong_slash",
                 "GET \xC0\xAF"
                 "callback?token=x HTTP/1.1",
                 nullopt},
        LineCase{"encoded_surrogate", "GET /callback?token=\xED\xA0\x80 HTTP/1.1", nullopt},
        LineCase{"above_u10ffff", "GET /callback?token=\xF4\x90\x80\x80 HTTP/1.1", nullopt},
        LineCase{"truncated_at_end", "GET /callback?token=x HTTP/1.1\xE3\x80", nullopt}));

}  // namespace
}  // namespace tallyhold
