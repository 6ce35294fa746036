/*
 * Checks the trusted comment that ties a signature to one release: release_comment builds it from
 * a version and a platform key, and check_release_comment throws unless a given comment is exactly
 * the one for the offered version and one of the allowed keys. This keeps a signed file of another
 * version or platform from passing as the offer.
 */
#include "update/release_comment.h"

#include <gtest/gtest.h>

#include "update/update_error.h"

namespace tallyhold::update {
namespace {

TEST(ReleaseComment, NamesTheProductVersionAndPlatformKey) {
  EXPECT_EQ(release_comment("0.6.1", "linux-x86_64-bin"), "BRASK-Tallyhold 0.6.1 linux-x86_64-bin");
  EXPECT_EQ(release_comment("1.0.0-rc.1+b5", "windows-x86_64"),
            "BRASK-Tallyhold 1.0.0-rc.1+b5 windows-x86_64");
}

TEST(ReleaseComment, OnlyTheExactCommentForTheOfferPasses) {
  const std::vector<std::string> chosen{"linux-x86_64-bin"};
  // An offer may allow several keys; matching any one is enough.
  const std::vector<std::string> either{"linux-x86_64-bin", "linux-x86_64"};
  struct Case {
    const char* name;
    std::string comment;
    std::string version;
    std::vector<std::string> keys;
    bool passes;
  };
  // The comparison is exact, down to letter case and a trailing space. The last case ends where a
  // key would start, yet an empty list of keys must match nothing.
  const Case cases[] = {
      {"exact", "BRASK-Tallyhold 0.6.1 linux-x86_64-bin", "0.6.1", chosen, true},
      {"either key, the first", "BRASK-Tallyhold 0.6.1 linux-x86_64-bin", "0.6.1", either, true},
      {"either key, the second", "BRASK-Tallyhold 0.6.1 linux-x86_64", "0.6.1", either, true},
      {"another version", "BRASK-Tallyhold 0.6.1 linux-x86_64-bin", "9.9.9", chosen, false},
      {"a pre-release of it", "BRASK-Tallyhold 0.6.1-rc.1 linux-x86_64-bin", "0.6.1", chosen,
       false},
      {"another key", "BRASK-Tallyhold 0.6.1 linux-x86_64", "0.6.1", chosen, false},
      {"no key", "BRASK-Tallyhold 0.6.1", "0.6.1", chosen, false},
      {"a trailing space", "BRASK-Tallyhold 0.6.1 linux-x86_64-bin ", "0.6.1", chosen, false},
      {"another product", "Tallyhold 0.6.1 linux-x86_64-bin", "0.6.1", chosen, false},
      {"other case", "brask-tallyhold 0.6.1 linux-x86_64-bin", "0.6.1", chosen, false},
      {"empty", "", "0.6.1", chosen, false},
      {"no keys to name", "BRASK-Tallyhold 0.6.1 ", "0.6.1", {}, false},
  };
  for (const auto& c : cases) {
    // The check reports a refusal only by throwing, so a normal return leaves this true.
    bool passed = true;
    try {
      check_release_comment(c.comment, c.version, c.keys);
    } catch (const UpdateError&) {
      passed = false;
    }
    EXPECT_EQ(passed, c.passes) << c.name;
  }
}

}  // namespace
}  // namespace tallyhold::update
