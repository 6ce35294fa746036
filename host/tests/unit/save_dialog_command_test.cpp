/*
 * Tests the dialog.save command together with the file writing behind it. A call goes through the
 * dispatcher to the fake shell, which stores the dialog with its callback; the test then plays the
 * user by calling that callback with a path or with nothing. The callback writes the file and
 * answers the call before it returns, so results are checked at once. Files go into a temporary
 * folder of the test, whose listing also reveals leftover partial files.
 */
#include "app/save_dialog_command.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/atomic_file.h"
#include "call_recorder.h"
#include "fake_shell.h"

namespace tallyhold::app {
namespace {

namespace fs = std::filesystem;
using bridge::Caller;
using bridge::Dispatcher;
using bridge::Json;
using testing::call_json;
using testing::CallRecorder;
using testing::FakeShell;

constexpr Caller kMainPage{"main", "tallyhold://app/clan/7/inventory", true};
// Starts with a UTF-8 byte order mark and uses "\r\n", so any change of encoding or line endings
// on the way to disk shows up.
const std::string kCsv = "\xEF\xBB\xBFid,item\r\n1,\"Gold, raw\"\r\n";

// A fresh folder per test, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    // create_directory gives false for a folder that already exists, so a name clash leads to
    // another try and not to a shared folder.
    do {
      path_ = fs::temp_directory_path() / ("save-dialog-" + std::to_string(seed()));
    } while (!fs::create_directory(path_));
  }
  ~TempFolder() { fs::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(path_)) {
      out.push_back(entry.path().filename().string());
    }
    // A directory iterator has no defined order; sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

// Binary mode keeps "\r\n" as it is on Windows. A file that cannot be opened reads as empty.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct SaveFixture : ::testing::Test {
  SaveFixture() {
    shell.labels.insert("main");
    // The command receives a function and not the shell itself; this one passes the request on to
    // the fake shell, which holds `done` until the test calls it.
    add_save_dialog_command(dispatcher,
                            [this](std::string_view label, const shell::SaveDialogOptions& options,
                                   shell::SaveChoice done) {
                              shell.choose_save_path(label, options, std::move(done));
                            });
  }
  void call(const Json& args) {
    dispatcher.dispatch(kMainPage, call_json("dialog.save", args), recorder.reply());
  }

  FakeShell shell;
  Dispatcher dispatcher;
  CallRecorder recorder;
  TempFolder folder;
};

TEST_F(SaveFixture, AsksOverTheCallersWindowAndWritesTheChosenFile) {
  call({{"suggestedName", "Red-Fleet-stock-2026-12-17.csv"}, {"content", kCsv}});
  ASSERT_EQ(shell.save_dialogs.size(), 1u);
  EXPECT_EQ(shell.save_dialogs[0].label, "main");
  EXPECT_EQ(shell.save_dialogs[0].options.suggested_name, "Red-Fleet-stock-2026-12-17.csv");
  EXPECT_EQ(recorder.answers, 0) << "no answer while the dialog is open";

  const auto target = folder.path() / "chosen.csv";
  shell.save_dialogs[0].done(target.string());
  ASSERT_EQ(recorder.answers, 1);
  EXPECT_EQ(*recorder.result, (Json{{"saved", true}, {"path", target.string()}}));
  EXPECT_EQ(read_all(target), kCsv);
  // The chosen file stands alone: no temporary file remains beside it.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"chosen.csv"});
#ifndef _WIN32  // Windows files have no mode bits
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The finished file must be readable by others, not limited to its owner as temporary files
  // often are.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
#endif
}

TEST_F(SaveFixture, ReplacesAnExistingFileWhole) {
  const auto target = folder.path() / "stock.csv";
  // The stream is a temporary, so it closes at the end of this statement and the old content is on
  // disk. At 10000 bytes it is far longer than the new 7, so writing over it without truncation
  // would leave a tail of x.
  std::ofstream(target) << std::string(10000, 'x');
  call({{"suggestedName", "stock.csv"}, {"content", "short\r\n"}});
  shell.save_dialogs.at(0).done(target.string());
  EXPECT_EQ(read_all(target), "short\r\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"stock.csv"});
}

TEST_F(SaveFixture, AnswersNotSavedWhenTheDialogIsClosedAndWritesNothing) {
  call({{"suggestedName", "stock.csv"}, {"content", kCsv}});
  // An empty choice stands for a dialog closed without a path. It is a normal result with saved
  // false, not a failure.
  shell.save_dialogs.at(0).done(std::nullopt);
  EXPECT_EQ(*recorder.result, (Json{{"saved", false}}));
  EXPECT_TRUE(folder.names().empty());
}

TEST_F(SaveFixture, RejectsWithTheReasonAndLeavesNothingWhenTheFileCannotBeWritten) {
  // The parent folder "gone" is never created, so the write cannot even begin.
  const auto missing = folder.path() / "gone" / "stock.csv";
  call({{"suggestedName", "stock.csv"}, {"content", kCsv}});
  shell.save_dialogs.at(0).done(missing.string());
  ASSERT_TRUE(recorder.failure.has_value());
  EXPECT_EQ(*recorder.failure,
            "could not save " + missing.string() + ": No such file or directory");
  EXPECT_TRUE(folder.names().empty());

  // A folder in the way: the rename fails after the write, and the partial file goes.
  fs::create_directory(folder.path() / "taken.csv");
  CallRecorder second;
  dispatcher.dispatch(kMainPage,
                      call_json("dialog.save", {{"suggestedName", "a.csv"}, {"content", kCsv}}),
                      second.reply());
  // Index 1, because the fake shell keeps answered dialogs in its list and the first call's is
  // still at 0.
  shell.save_dialogs.at(1).done((folder.path() / "taken.csv").string());
  ASSERT_TRUE(second.failure.has_value());
  EXPECT_NE(second.failure->find("could not save"), std::string::npos);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.csv"});
  EXPECT_TRUE(fs::is_empty(folder.path() / "taken.csv"));
}

TEST_F(SaveFixture, RefusesBadArgumentsWithoutOpeningADialog) {
  // Covers missing and mistyped fields, then names that are empty, a dot entry, a path, or too
  // long. The explicit length 3 keeps the bytes after the embedded null; 256 is one more than the
  // longest name accepted below.
  const std::vector<Json> bad{
      Json::object(),
      {{"content", "x"}},
      {{"suggestedName", "a.csv"}},
      {{"suggestedName", "a.csv"}, {"content", 5}},
      {{"suggestedName", ""}, {"content", "x"}},
      {{"suggestedName", "."}, {"content", "x"}},
      {{"suggestedName", ".."}, {"content", "x"}},
      {{"suggestedName", "../../.bashrc"}, {"content", "x"}},
      {{"suggestedName", "dir/a.csv"}, {"content", "x"}},
      {{"suggestedName", std::string("a\0b", 3)}, {"content", "x"}},
      {{"suggestedName", std::string(256, 'a')}, {"content", "x"}},
  };
  for (const auto& args : bad) {
    // A fresh recorder per case, so an earlier failure cannot stand in for a missing one.
    CallRecorder one;
    dispatcher.dispatch(kMainPage, call_json("dialog.save", args), one.reply());
    EXPECT_TRUE(one.failure.has_value()) << args;
  }
  EXPECT_TRUE(shell.save_dialogs.empty());
}

TEST_F(SaveFixture, RejectsACallFromAWindowThatIsGone) {
  const Caller gone{"main", "tallyhold://app/", true};
  // With no labels left, choose_save_path throws, and the text of that ShellError must arrive as
  // the call's failure.
  shell.labels.clear();
  dispatcher.dispatch(gone, call_json("dialog.save", {{"suggestedName", "a.csv"}, {"content", ""}}),
                      recorder.reply());
  EXPECT_EQ(recorder.failure, "no such window");
}

TEST(SuggestedFileName, KeepsAPlainNameAsItIs) {
  // Dots are refused only when they make up the whole name as "." or "..", so ".hidden" and "a..b"
  // pass unchanged.
  for (const char* name : {"a.csv", "Red Fleet-stock.csv", "Ñandú.csv", ".hidden", "a..b"}) {
    EXPECT_EQ(suggested_file_name(name), name);
  }
  EXPECT_EQ(suggested_file_name(std::string(255, 'a')).size(), 255u);
}

TEST(WriteFileAtomically, WritesEmptyContentAndRefusesAFolderPath) {
  TempFolder folder;
  const auto empty = folder.path() / "empty.csv";
  write_file_atomically(empty.string(), "");
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);
  // The trailing slash leaves no file name to write. The listing below also proves that neither
  // refused call left a partial file in the folder.
  EXPECT_THROW(write_file_atomically(folder.path().string() + "/", "x"), FileWriteError);
  EXPECT_THROW(write_file_atomically("", "x"), FileWriteError);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"empty.csv"});
}

}  // namespace
}  // namespace tallyhold::app
