#include "update/executable_replacement.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "update/update_error.h"

namespace tallyhold::update {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Runs `body` in a child process (for limits and identities the test itself
// must not take on) and returns the text it reported.
std::string in_child(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& failure) {
      report = failure.what();
    }
    (void)!::write(pipe_ends[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

std::string attempt(const fs::path& target, const std::string& bytes) {
  try {
    replace_executable(target, bytes);
    return "replaced";
  } catch (const UpdateError& failure) {
    return failure.what();
  }
}

class ExecutableReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(target, "old program");
    fs::permissions(target, fs::perms(0750));
  }

  TempFolder folder;
  fs::path target = folder / "brask-tallyhold";
};

TEST_F(ExecutableReplacement, PutsTheNewProgramInPlaceWithTheOldPermissions) {
  const std::string bytes(300000, 'n');
  replace_executable(target, bytes);
  EXPECT_EQ(read_file(target), bytes);
  EXPECT_EQ(mode_of(target), 0750u);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
}

TEST_F(ExecutableReplacement, ANonExecutableOldFileGivesAnOwnerExecutableNewOne) {
  fs::permissions(target, fs::perms(0644));
  replace_executable(target, "new");
  EXPECT_EQ(mode_of(target), 0744u);
}

TEST_F(ExecutableReplacement, TheRunningProgramKeepsItsOldFileUntilItEnds) {
  // The old file stays open (as the running program's image does); the
  // rename gives the path to the new file without touching the old one.
  std::ifstream running(target, std::ios::binary);
  replace_executable(target, "new program");
  std::string old_content;
  std::getline(running, old_content);
  EXPECT_EQ(old_content, "old program");
  EXPECT_EQ(read_file(target), "new program");
}

TEST_F(ExecutableReplacement, AFailureBetweenWriteAndRenameLeavesTheOldFile) {
  {
    auto staged = stage_executable_beside(target, "new program");
    EXPECT_EQ(read_file(staged.path()), "new program");
    EXPECT_EQ(staged.path().parent_path(), folder.path());
    EXPECT_EQ(names_in(folder.path()).size(), 2u);
    // Something fails here, before commit(): the staged file goes with it.
  }
  EXPECT_EQ(read_file(target), "old program");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
}

TEST_F(ExecutableReplacement, AFailingRenameLeavesTheOldFile) {
  // A folder in the program's place cannot be renamed over.
  const auto blocked = folder / "blocked";
  fs::create_directory(blocked);
  write_file(blocked / "inside", "x");
  EXPECT_EQ(attempt(blocked, "new program").rfind("cannot install the update: replacing ", 0), 0u);
  EXPECT_EQ(read_file(blocked / "inside"), "x");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"blocked", "brask-tallyhold"}));
}

TEST_F(ExecutableReplacement, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  const auto report = in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
    return attempt(target, std::string(65536, 'n'));
  });
  EXPECT_EQ(report.rfind("cannot install the update: writing ", 0), 0u) << report;
  EXPECT_EQ(read_file(target), "old program");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
}

TEST_F(ExecutableReplacement, AnUnwritableFolderFailsClearlyAndTouchesNothing) {
  // Installed by the system's package manager: the folder is not ours. As
  // root (which may write anywhere) the attempt runs as "nobody" instead.
  fs::permissions(folder.path(), fs::perms(0755));
  fs::permissions(target, fs::perms(0755));
  const auto report = in_child([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return std::string("could not become nobody");
    }
    std::error_code not_the_owner;  // as nobody; then the folder is not ours anyway
    fs::permissions(folder.path(), fs::perms(0555), not_the_owner);
    return attempt(target, "new program");
  });
  EXPECT_EQ(report, "cannot install the update: the program's folder " + folder.path().string() +
                        " is not writable; update the program the way it was installed");
  EXPECT_EQ(read_file(target), "old program");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
}

}  // namespace
}  // namespace tallyhold::update
