/*
 * Tests the path from a compressed asset table to the response a page gets. The Brotli tests cover
 * packing and unpacking alone, and the content type test covers the mapping from path to type. The
 * AssetService tests then build a small table of compressed entries and check which entry
 * serve_asset picks, with which status, type and body.
 */
#include "assets/asset_service.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "asset_table/brotli.h"
#include "asset_table/content_type.h"

namespace tallyhold::assets {
namespace {

// Copies the characters only, without a closing NUL, so an empty text gives an empty vector.
std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Brotli, RoundTripsTextBinaryAndEmptyInput) {
  std::vector<unsigned char> binary(200000);
  // The fixed seed yields the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (auto& b : binary) b = static_cast<unsigned char>(random());
  binary[10] = 0;  // built scripts can hold NUL bytes

  for (const auto& plain : {bytes(""), bytes("<!doctype html><html></html>"), binary}) {
    EXPECT_EQ(brotli_decompress(brotli_compress(plain)), plain);
  }
}

TEST(Brotli, RejectsCorruptTruncatedAndTrailingInput) {
  const auto good = brotli_compress(bytes(std::string(5000, 'a') + "tail of the stream"));
  auto truncated = good;
  truncated.resize(truncated.size() / 2);
  auto trailing = good;
  // One byte after a complete stream must be refused too, not silently ignored.
  trailing.push_back(0x42);
  const std::vector<unsigned char> garbage{0xff, 0xff, 0xff, 0xff, 0x00, 0x13};

  EXPECT_THROW(brotli_decompress(truncated), BrotliError);
  EXPECT_THROW(brotli_decompress(trailing), BrotliError);
  EXPECT_THROW(brotli_decompress(garbage), BrotliError);
}

// Only the last extension counts, and its case does not: /logo.PNG is image/png, while
// /archive.js.map is looked up as map, not js, and gets the fallback application/octet-stream.
TEST(ContentType, FollowsTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/index.html", "text/html"},
      {"/assets/index-BUDNbF-6.js", "text/javascript"},
      {"/assets/index-B9VK4v4K.css", "text/css"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/font.woff", "font/woff"},
      {"/logo.svg", "image/svg+xml"},
      {"/logo.PNG", "image/png"},
      {"/manifest.json", "application/json"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/favicon.ico", "image/x-icon"},
      {"/notes.txt", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"/v1.2/README", "application/octet-stream"},  // a dot in a folder is no extension
      {"/archive.js.map", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

// Members are initialised in the order they are declared, so page, style and broken must stay
// above the table built from them.
class AssetService : public ::testing::Test {
 protected:
  std::vector<unsigned char> page = brotli_compress(bytes("<!doctype html><title>t</title>"));
  std::vector<unsigned char> style = brotli_compress(bytes("body{color:red}"));
  std::vector<unsigned char> broken{1, 2, 3};
  std::vector<AssetEntry> table{
      {"/index.html", page, "text/html"},
      {"/assets/index-B9VK4v4K.css", style, "text/css"},
      {"/assets/broken.js", broken, "text/javascript"},
  };
};

TEST_F(AssetService, ServesTheDecompressedFileWithItsType) {
  const auto served = serve_asset(table, "/assets/index-B9VK4v4K.css");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.content_type, "text/css");
  EXPECT_EQ(served.body, bytes("body{color:red}"));
}

// A path without an entry gets the start page with status 200, not 404, even when it looks like a
// stylesheet; this lets the page's own routes, such as /clan/x/inventory, be loaded directly.
TEST_F(AssetService, ServesTheStartPageForRoutesAndUnknownPaths) {
  for (const auto* path : {"/", "/clan/x/inventory", "/assets/index-XXXXXXXX.css"}) {
    const auto served = serve_asset(table, path);
    EXPECT_EQ(served.status, 200) << path;
    EXPECT_EQ(served.content_type, "text/html") << path;
    EXPECT_EQ(served.body, bytes("<!doctype html><title>t</title>")) << path;
  }
}

// The entry is found but its three bytes do not decompress, so the answer is a 500 in plain text
// rather than the start page.
TEST_F(AssetService, ReportsAnEntryThatDoesNotDecode) {
  const auto served = serve_asset(table, "/assets/broken.js");
  EXPECT_EQ(served.status, 500);
  EXPECT_EQ(served.content_type, "text/plain");
}

// With no /index.html to fall back on, even the root path ends in 404.
TEST(AssetServiceWithoutStartPage, AnswersNotFound) {
  const std::vector<AssetEntry> empty;
  EXPECT_EQ(serve_asset(empty, "/").status, 404);
}

}  // namespace
}  // namespace tallyhold::assets
