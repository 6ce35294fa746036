/*
 * Tests replacing a program file on a real file system: the new bytes go into a staged file in the
 * same folder, which a rename then puts in the program's place. Most tests start from the
 * fixture's old program, run a replacement or break it at some point, then check the content, the
 * permissions and the exact list of names in the folder, which exposes leftovers. Cases that need
 * resource limits, another user or a killed process run in a forked child that reports through a
 * pipe.
 */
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

// Hidden names are included, so a staged file left behind shows up. Directory iteration has no
// fixed order, hence the sort.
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
  // Drops the file type bits and keeps the permissions with the set-user-id, set-group-id and
  // sticky bits.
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
    // Exceptions become the report, since they cannot cross to the parent. The child then leaves
    // through _exit(), which skips the destructors and the test framework's shutdown that its copy
    // of the process would otherwise run.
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
  // The read ends when the last write end is closed, which is why the parent closes its own copy
  // first. Reading before waiting also lets a report larger than the pipe's buffer through: the
  // child would block on a full pipe while the parent waited for it.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

// Gives the outcome as text, so that it can also be sent back from a child process.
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
    // 0750 is set explicitly so that the umask does not decide the mode the tests compare with.
    fs::permissions(target, fs::perms(0750));
  }

  TempFolder folder;
  // Must stay declared after the folder, because members are initialised in order and this path is
  // built from it.
  fs::path target = folder / "brask-tallyhold";
};

TEST_F(ExecutableReplacement, PutsTheNewProgramInPlaceWithTheOldPermissions) {
  const std::string bytes(300000, 'n');
  replace_executable(target, bytes);
  EXPECT_EQ(read_file(target), bytes);
  EXPECT_EQ(mode_of(target), 0750u);
  // The exact list shows that the staged file's name is gone after the rename.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
}

TEST_F(ExecutableReplacement, ANonExecutableOldFileGivesAnOwnerExecutableNewOne) {
  fs::permissions(target, fs::perms(0644));
  replace_executable(target, "new");
  // Just the owner's execute bit is added: 0644 with 0100 gives 0744, leaving group and others as
  // they were.
  EXPECT_EQ(mode_of(target), 0744u);
}

TEST_F(ExecutableReplacement, TheRunningProgramKeepsItsOldFileUntilItEnds) {
  // The old file stays open (as the running program's image does); the
  // rename gives the path to the new file without touching the old one.
  std::ifstream running(target, std::ios::binary);
  replace_executable(target, "new program");
  // Read through the stream opened before the replacement, so this is the old file, while
  // read_file() below opens the path anew and finds the new one.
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
    // The two names are the old program and the staged file beside it. Staging in the same folder
    // keeps both on one file system, which a rename needs.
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
  // rfind() with position 0 matches at the start or not at all, so 0 means the message begins with
  // this text; what follows is left open.
  EXPECT_EQ(attempt(blocked, "new program").rfind("cannot install the update: replacing ", 0), 0u);
  EXPECT_EQ(read_file(blocked / "inside"), "x");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"blocked", "brask-tallyhold"}));
}

TEST_F(ExecutableReplacement, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  const auto report = in_child([&] {
    // By default this signal kills a process that writes past its file size limit. Ignored, it
    // lets the write fail with an error, which is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes is far below the 65536 to be written, so the write fails partway. The limit is
    // set in the child because a lowered hard limit could not be raised again without privileges.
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
    // The group must change first: after setuid() the process no longer has the right to change
    // it. Without root both calls are skipped and the child stays the folder's owner.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return std::string("could not become nobody");
    }
    std::error_code not_the_owner;  // as nobody; then the folder is not ours anyway
    // This takes effect when the child owns the folder, taking away its own write permission. As
    // nobody it fails, and the error code keeps that from throwing.
    fs::permissions(folder.path(), fs::perms(0555), not_the_owner);
    return attempt(target, "new program");
  });
  EXPECT_EQ(report, "cannot install the update: the program's folder " + folder.path().string() +
                        " is not writable; update the program the way it was installed");
  EXPECT_EQ(read_file(target), "old program");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
}

TEST_F(ExecutableReplacement, WritesTheStagedFileInPiecesBeforeItIsPutInPlace) {
  auto staged = StagedExecutable::create_beside(target);
  for (int piece = 0; piece < 3; ++piece)
    staged.write(std::string(1000, static_cast<char>('a' + piece)));
  staged.finish();
  // Finishing the staged file does not yet touch the program; the path changes at commit().
  EXPECT_EQ(read_file(target), "old program");
  staged.commit();
  EXPECT_EQ(read_file(target),
            std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c'));
  EXPECT_EQ(mode_of(target), 0750u);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
}

TEST(StagedFileNames, OnlyOurOwnPatternForOurOwnProgram) {
  struct Case {
    const char* name;
    bool ours;
  };
  // The accepted form is a dot, the program's name, ".update-" and exactly six letters or digits.
  // Some rejected names have the right length, such as the one with two leading dots and five
  // final characters, so a check of length alone would not pass.
  const Case cases[] = {
      {".brask-tallyhold.update-AbC123", true},
      {".brask-tallyhold.update-zzzzzz", true},
      {".brask-tallyhold.update-000000", true},
      {".brask-tallyhold.update-AbC12", false},    // too short
      {".brask-tallyhold.update-AbC1234", false},  // too long
      {".brask-tallyhold.update-AbC1.3", false},
      {".brask-tallyhold.update-AbC 23", false},
      {".brask-tallyhold.update-", false},
      {"brask-tallyhold.update-AbC123", false},  // not hidden
      {".brask-tallyhold.Update-AbC123", false},
      {".brask-tallyhold-next.update-AbC123", false},  // another program's
      {".brask-tallyhol.update-AbC123", false},
      {".other.update-AbC123", false},
      {"brask-tallyhold", false},
      {"..brask-tallyhold.update-AbC12", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_staged_name(c.name, "brask-tallyhold"), c.ours) << c.name;
  }
}

TEST_F(ExecutableReplacement, TheNextStartRemovesWhatAKilledUpdateLeft) {
  // An update in another process, killed mid-write: it tells its file's
  // name, then waits to be killed.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    try {
      // The object stays alive while the child pauses, so its destructor does not remove the file,
      // and SIGKILL later ends the process without running it.
      auto staged = StagedExecutable::create_beside(target);
      staged.write("half a program");
      const auto name = staged.path().string();
      (void)!::write(pipe_ends[1], name.data(), name.size());
      ::close(pipe_ends[1]);
      ::pause();
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(pipe_ends[1]);
  std::string killed_file;
  char buffer[512];
  // The child closes its write end after sending the name, so the end of this loop also tells that
  // the staged file exists and has been written to.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    killed_file.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);

  // While the update runs, a starting program leaves its file alone.
  EXPECT_TRUE(remove_stale_staged_files(target).empty());
  EXPECT_TRUE(fs::exists(killed_file));

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Confirms that the kill really left the file, so the removal below has something to do. The
  // child has been waited for by then, so it no longer holds the file.
  ASSERT_TRUE(fs::exists(killed_file));
  EXPECT_EQ(remove_stale_staged_files(target), std::vector<fs::path>{killed_file});
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"brask-tallyhold"});
  EXPECT_EQ(read_file(target), "old program");
}

TEST_F(ExecutableReplacement, StartUpCleaningTouchesOnlyUnheldFilesOfOurs) {
  // These fit the pattern and no running update holds them, so they are the two that must go; each
  // name in the second list misses the pattern or belongs to another program.
  const std::vector<std::string> stale = {".brask-tallyhold.update-AbC123",
                                          ".brask-tallyhold.update-x0x0x0"};
  const std::vector<std::string> others = {".brask-tallyhold.update-AbC12",
                                           ".brask-tallyhold-next.update-AbC123",
                                           "brask-tallyhold.update-AbC123", "notes.txt"};
  for (const auto& name : stale) write_file(folder / name, "partial");
  for (const auto& name : others) write_file(folder / name, "keep");
  // Named like ours but not a file we write: a folder, and a link to
  // something elsewhere.
  fs::create_directory(folder / ".brask-tallyhold.update-Folder");
  TempFolder elsewhere;
  write_file(elsewhere / "precious", "precious");
  // Following the link would reach a file outside the folder; both the link and its target must
  // survive.
  fs::create_symlink(elsewhere / "precious", folder / ".brask-tallyhold.update-Linked");
  // An update in progress in this very process.
  auto running = StagedExecutable::create_beside(target);
  running.write("in progress");

  auto removed = remove_stale_staged_files(target);
  // Sorted because the order of removal is not part of what is tested; the two expected names are
  // already in order.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<fs::path>{folder / stale[0], folder / stale[1]}));

  // Eight names remain: the four others, the folder, the link, the program and the staged file
  // still in progress.
  auto expected = others;
  expected.insert(expected.end(),
                  {".brask-tallyhold.update-Folder", ".brask-tallyhold.update-Linked",
                   "brask-tallyhold", running.path().filename().string()});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder.path()), expected);
  EXPECT_EQ(read_file(elsewhere / "precious"), "precious");
  EXPECT_EQ(read_file(running.path()), "in progress");
}

TEST_F(ExecutableReplacement, StartUpCleaningOfAFolderThatIsGoneFindsNothing) {
  // The parent folder does not exist either; the result must be an empty list, and an exception
  // would fail the test.
  EXPECT_TRUE(remove_stale_staged_files(folder / "missing" / "brask-tallyhold").empty());
}

}  // namespace
}  // namespace tallyhold::update
