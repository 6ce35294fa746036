/*
 * Checks find_asset against small hand-made tables, independent of the real interface build. The
 * parameterized cases share one table that has a start page and compare the path of the entry
 * found; a separate test uses a table without one to reach the null result.
 */
#include "asset_table/asset_lookup.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyhold::assets {
namespace {

// The byte spans stay empty because the lookup reads only paths. "/both" exists in two forms so
// that a change in the order of the candidates shows up as a failure.
const std::vector<AssetEntry> kTable{
    {"/index.html", {}, "text/html"}, {"/assets/index-B9VK4v4K.css", {}, "text/css"},
    {"/about.html", {}, "text/html"}, {"/guide/index.html", {}, "text/html"},
    {"/both.html", {}, "text/html"},  {"/both/index.html", {}, "text/html"},
};

struct LookupCase {
  const char* requested;
  const char* served;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

// Compares paths rather than addresses, so a failure prints which entry was served instead.
TEST_P(AssetLookup, ServesTheExpectedEntry) {
  const auto* entry = find_asset(kTable, GetParam().requested);
  // Must be an ASSERT: it ends the test before the next line would dereference null.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->path, GetParam().served);
}

// To cover a new lookup rule, add a case here and, if it needs one, an entry in kTable; a request
// with no entry of its own expects "/index.html".
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    ::testing::Values(LookupCase{"", "/index.html"},   // root of the origin
                      LookupCase{"/", "/index.html"},  // trailing "/" stripped, then empty
                      LookupCase{"/index.html", "/index.html"},
                      LookupCase{"/assets/index-B9VK4v4K.css", "/assets/index-B9VK4v4K.css"},
                      LookupCase{"/assets/index-B9VK4v4K.css/", "/assets/index-B9VK4v4K.css"},
                      LookupCase{"/about", "/about.html"},        // path + ".html"
                      LookupCase{"/guide", "/guide/index.html"},  // path + "/index.html"
                      LookupCase{"/guide/", "/guide/index.html"},
                      LookupCase{"/both", "/both.html"},    // ".html" is tried first
                      LookupCase{"/clans", "/index.html"},  // routes get the start page
                      LookupCase{"/clan/x/inventory", "/index.html"},
                      LookupCase{"/assets/missing.js", "/index.html"},
                      LookupCase{"/ASSETS/index-B9VK4v4K.css",
                                 "/index.html"},        // paths are case-sensitive
                      LookupCase{"//", "/index.html"},  // only one "/" is stripped
                      LookupCase{"/about.html.html", "/index.html"}));

// With no start page to fall back on, a miss has to come out as null, both for the root and for an
// unknown route.
TEST(AssetLookupWithoutStartPage, FindsExistingEntriesAndNothingElse) {
  const std::vector<AssetEntry> table{{"/app.js", {}, "text/javascript"}};
  ASSERT_NE(find_asset(table, "/app.js"), nullptr);
  EXPECT_EQ(find_asset(table, "/"), nullptr);
  EXPECT_EQ(find_asset(table, "/clans"), nullptr);
}

}  // namespace
}  // namespace tallyhold::assets
