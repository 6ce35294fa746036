/*
 * Checks how a program is found to belong to an installed package: by its path standing as a line
 * in that package's file list. The first test gives file_list_names the list as text; the second
 * writes lists into a temporary folder and lets installed_by_package pick the right one by package
 * name.
 */
#include "update/package_ownership.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace tallyhold::update {
namespace {

using testing::TempFolder;

TEST(FileListNames, MatchesWholeLinesOnly) {
  const std::string list = "/.\n/usr\n/usr/bin\n/usr/bin/brask-tallyhold\n/usr/share/doc/x\n";
  struct Case {
    const char* program;
    bool named;
  };
  // A shared beginning is no match, ".." is resolved before comparing, and directories count
  // because the list names them too.
  for (const Case& c :
       {Case{"/usr/bin/brask-tallyhold", true}, Case{"/usr/bin/brask", false},
        Case{"/usr/bin/brask-tallyhold-next", false}, Case{"/usr/bin/../bin/brask-tallyhold", true},
        Case{"/home/me/brask-tallyhold", false}, Case{"/usr/bin", true}}) {
    EXPECT_EQ(file_list_names(list, c.program), c.named) << c.program;
  }
  EXPECT_TRUE(file_list_names("/usr/bin/brask-tallyhold\r\n", "/usr/bin/brask-tallyhold"));
  EXPECT_FALSE(file_list_names("", "/usr/bin/brask-tallyhold"));
}

TEST(InstalledByPackage, ReadsOnlyThatPackagesList) {
  TempFolder info;
  // Each stream is a temporary that closes at the end of its statement, so the lists are complete
  // before they are read.
  std::ofstream(info.path() / "brask-tallyhold.list") << "/usr/bin/brask-tallyhold\n";
  std::ofstream(info.path() / "brask-tallyhold.md5sums") << "/usr/bin/other\n";
  std::ofstream(info.path() / "tallyhold-tools.list") << "/usr/bin/other\n";

  EXPECT_TRUE(installed_by_package("/usr/bin/brask-tallyhold", "brask-tallyhold", info.path()));
  EXPECT_FALSE(installed_by_package("/usr/bin/other", "brask-tallyhold", info.path()));
  EXPECT_FALSE(
      installed_by_package("/home/me/.local/bin/brask-tallyhold", "brask-tallyhold", info.path()));
  // A missing folder means "not installed by the package", not an error.
  EXPECT_FALSE(
      installed_by_package("/usr/bin/brask-tallyhold", "brask-tallyhold", info.path() / "missing"));
}

}  // namespace
}  // namespace tallyhold::update
