// The table compiled into this test is the one generated from the interface
// build; it must hold exactly that folder's files, byte for byte.
#include "asset_table/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "asset_table/brotli.h"
#include "asset_table/content_type.h"

namespace tallyhold::assets {
namespace {

namespace fs = std::filesystem;

// Builds the expected contents, keyed the way the table spells its paths: "assets/a.js" below the
// build folder becomes "/assets/a.js". generic_string keeps the separators as forward slashes, and
// binary mode keeps the bytes unchanged.
std::map<std::string, std::vector<unsigned char>> dist_files() {
  const fs::path dist = TALLYHOLD_UI_DIST_DIR;
  std::map<std::string, std::vector<unsigned char>> files;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    files["/" + fs::relative(item.path(), dist).generic_string()] = {
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

TEST(EmbeddedAssets, HoldEveryBuiltFileByteForByte) {
  const auto files = dist_files();
  // Without this, an empty build folder and an empty table would agree and the test would pass
  // having compared nothing.
  ASSERT_FALSE(files.empty());
  const auto table = embedded_assets();
  // Equal counts together with the lookup of each entry below cover both directions, extra and
  // absent files, as long as no path occurs twice in the table.
  ASSERT_EQ(table.size(), files.size());
  for (const auto& entry : table) {
    const auto file = files.find(std::string(entry.path));
    // Stops here on an unknown path, because file->second must not be read from the end iterator.
    ASSERT_NE(file, files.end()) << entry.path << " is not in the interface build";
    EXPECT_EQ(brotli_decompress(entry.brotli), file->second) << entry.path;
    EXPECT_EQ(entry.content_type, content_type_for(entry.path)) << entry.path;
  }
}

// Looks for three markers in the unpacked start page, so a table built from the wrong or an
// unfinished page is noticed.
TEST(EmbeddedAssets, StartPageCarriesTitleThemeAndRoot) {
  for (const auto& entry : embedded_assets()) {
    if (entry.path != "/index.html") continue;
    const auto bytes = brotli_decompress(entry.brotli);
    const std::string page(bytes.begin(), bytes.end());
    EXPECT_NE(page.find("<title>BRASK-Tallyhold</title>"), std::string::npos);
    EXPECT_NE(page.find("data-theme=\"neon\""), std::string::npos);
    EXPECT_NE(page.find("id=\"root\""), std::string::npos);
    // Leaves at the first match, so the failure below is reached only when no entry has that path.
    return;
  }
  FAIL() << "no /index.html in the table";
}

}  // namespace
}  // namespace tallyhold::assets
