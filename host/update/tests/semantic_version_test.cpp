/*
 * Checks how versions are parsed, written back and ordered. The first test compares
 * parse_semantic_version and to_string with a table of valid and invalid texts; the others go
 * through version, which parses a text that must be valid, and then use the comparison operators.
 */
#include "update/semantic_version.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyhold::update {
namespace {

// ADD_FAILURE does not end the test, so a default version is returned and the comparison can still
// run.
SemanticVersion version(const char* text) {
  const auto parsed = parse_semantic_version(text);
  if (!parsed) ADD_FAILURE() << "not a version: " << text;
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, ReadsVersionsAfterLeadingVs) {
  struct Case {
    const char* text;
    const char* normal;  // nullptr: not a version
  };
  // The numbers must fit 64 bits: 18446744073709551615 is 2^64 - 1 and passes, one more is
  // refused. Any count of lower-case v is dropped in front, but a capital V is not.
  const Case cases[] = {
      {"0.6.0", "0.6.0"},
      {"v0.6.1", "0.6.1"},
      {"vv1.2.3", "1.2.3"},
      {"1.0.0-rc.1", "1.0.0-rc.1"},
      {"1.0.0-alpha-beta.0.x-y", "1.0.0-alpha-beta.0.x-y"},
      {"1.0.0+build.7", "1.0.0+build.7"},
      {"1.0.0-rc.1+exp.sha.5114f85", "1.0.0-rc.1+exp.sha.5114f85"},
      {"1.0.0+001", "1.0.0+001"},  // leading zeros are fine in build metadata
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"", nullptr},
      {"v", nullptr},
      {"1.0", nullptr},
      {"1.0.0.0", nullptr},
      {"01.0.0", nullptr},
      {"1.00.0", nullptr},
      {"1.0.0-01", nullptr},  // numeric pre-release identifiers have no leading zero
      {"1.0.0-", nullptr},
      {"1.0.0-rc..1", nullptr},
      {"1.0.0-rc.1.", nullptr},
      {"1.0.0+", nullptr},
      {"1.0.0+a..b", nullptr},
      {"1.0.0-rc_1", nullptr},
      {"1.0.0-é", nullptr},
      {" 1.0.0", nullptr},
      {"1.0.0 ", nullptr},
      {"V1.0.0", nullptr},
      {"-1.0.0", nullptr},
      {"+1.0.0", nullptr},
      {"1.0.+1", nullptr},
      {"18446744073709551616.0.0", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_semantic_version(c.text);
    // Both sides become text, so one comparison covers valid and refused versions alike.
    EXPECT_EQ(parsed ? to_string(*parsed) : "not a version", c.normal ? c.normal : "not a version")
        << '"' << c.text << '"';
  }
}

// A pre-release ranks below its release, numeric identifiers compare as numbers (2 before 10) and
// rank below words, and a longer list ranks above its own beginning, as alpha.1 does above alpha.
TEST(SemanticVersion, RanksByPrecedence) {
  // Each strictly below the next.
  const std::vector<const char*> ascending = {
      "0.5.9",         "0.6.0-rc.1",    "0.6.0",          "v0.6.1",
      "0.9.0",         "0.10.0",        "1.0.0-0",        "1.0.0-1",
      "1.0.0-2",       "1.0.0-10",      "1.0.0-a",        "1.0.0-alpha",
      "1.0.0-alpha.1", "1.0.0-alpha.2", "1.0.0-alpha.10", "1.0.0-alpha.beta",
      "1.0.0-beta",    "1.0.0-beta.2",  "1.0.0-beta.11",  "1.0.0-rc.1",
      "1.0.0",         "1.0.1",         "1.1.0",          "2.0.0",
      "10.0.0",
  };
  // Writing i + 1 < size avoids size - 1, which would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(version(ascending[i]), version(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
    // The reverse order is asked as well, so an operator that always says "less" cannot pass.
    EXPECT_GT(version(ascending[i + 1]), version(ascending[i]));
  }
}

TEST(SemanticVersion, IgnoresBuildMetadataAndTheLeadingV) {
  EXPECT_EQ(version("1.0.0+a"), version("1.0.0+b"));
  EXPECT_EQ(version("v0.6.0"), version("0.6.0"));
  EXPECT_EQ(version("1.0.0-rc.1+x"), version("1.0.0-rc.1"));
  // Here the pre-release has to decide; the metadata, compared as text, would give the opposite
  // order.
  EXPECT_LT(version("1.0.0-rc.1+zzz"), version("1.0.0+aaa"));
  // Numeric identifiers longer than any machine number still compare as numbers.
  EXPECT_LT(version("1.0.0-99999999999999999999"), version("1.0.0-100000000000000000000"));
}

}  // namespace
}  // namespace tallyhold::update
