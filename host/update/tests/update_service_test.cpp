/*
 * Drives the update commands end to end: a page call goes in through the dispatcher, and the test
 * reads back the answer, the scripts evaluated in the page and the files on disk. The fixture's
 * getter serves both the manifest and the installer from members that offer fills, with a
 * signature made by release. Results come back as tasks posted to the shell, so a test has to keep
 * calling run_posted until the answer is there, which call does. update.check must come first,
 * since its rid names the offer to the later commands.
 */
#include "update/update_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "bridge/page_scripts.h"
#include "call_recorder.h"
#include "fake_shell.h"
#include "signed_release.h"
#include "temp_folder.h"
#include "update/release_comment.h"

namespace tallyhold::update {
namespace {

using bridge::Json;
using tallyhold::testing::call_json;
using tallyhold::testing::CallRecorder;
using tallyhold::testing::FakeShell;
using testing::fake_linux_program;
using testing::read_file;
using testing::SignedRelease;
using testing::TempFolder;
using testing::write_file;

constexpr bridge::Caller kMainPage{"main", "tallyhold://app/", true};

// The service wired as the host wires it, over a fake shell and a fake
// transport that serves one manifest and one file.
class UpdateService : public ::testing::Test {
 protected:
  UpdateService() {
    write_file(executable, "0.6.0 program");
    auto environment = std::make_shared<UpdateEnvironment>();
    environment->settings.endpoint = "https://updates.test/api/updates/latest";
    environment->settings.public_key = release.public_key;
    environment->settings.running_version = *parse_semantic_version("0.6.0");
    environment->settings.user_agent = "BRASK-Tallyhold-updater/0.6.0";
    environment->settings.target = kLinuxTarget;
    environment->executable = executable;
    environment->get = [this](const HttpsGet& request, const OnHead& on_head,
                              const OnChunk& on_chunk) {
      // Held for the whole exchange, as the getter can run on a background task while the test
      // sets up another answer. The status, length and body of one reply thus belong together.
      std::lock_guard lock(mutex);
      // The endpoint ends in /latest and the installer's address in /f/app, so the ending is
      // enough to tell the two requests apart.
      const bool manifest = request.url.ends_with("/latest");
      const ResponseHead head{manifest ? manifest_status : file_status,
                              manifest ? manifest_body.size() : file_body.size()};
      if (on_head(head)) {
        const auto& body = manifest ? manifest_body : file_body;
        // The progress test counts on this slice size: a body of 30000 bytes goes out as three
        // chunks of 8192 and one of 5424.
        for (std::size_t at = 0; at < body.size(); at += 8192) on_chunk(body.substr(at, 8192));
      }
      return head;
    };
    add_update_commands(dispatcher, targets, shell.poster(), tasks, environment);
  }

  // bytes are what the download serves and signed_bytes what the signature covers, so passing two
  // different strings makes a tampered release. The signature is tied to 0.6.1 and linux-x86_64,
  // the version and key this manifest offers.
  void offer(const std::string& bytes, const std::string& signed_bytes) {
    std::lock_guard lock(mutex);
    manifest_status = 200;
    manifest_body =
        Json{{"version", "v0.6.1"},
             {"notes", "notes"},
             {"platforms",
              {{"linux-x86_64",
                {{"url", "https://updates.test/f/app"},
                 {"signature",
                  release.sign(signed_bytes, release_comment("0.6.1", "linux-x86_64"))}}}}}}
            .dump();
    file_body = bytes;
  }

  // Makes a call and runs the main loop's posted tasks until it is answered.
  CallRecorder call(const std::string& command, const Json& args = Json::object()) {
    CallRecorder recorder;
    dispatcher.dispatch(kMainPage, call_json(command, args), recorder.reply());
    // A call that is not answered ends the wait after 20 seconds with answers still 0, and the
    // caller's comparison then fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorder.answers == 0 && std::chrono::steady_clock::now() < deadline) {
      if (shell.run_posted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more round, for tasks posted by the time the answer was seen but not run yet.
    shell.run_posted();
    return recorder;
  }

  static Json channel(int id) { return {{"__tallyholdChannel", id}}; }

  SignedRelease release;
  TempFolder folder;
  std::filesystem::path executable = folder / "brask-tallyhold";
  std::string program = fake_linux_program(30000);
  std::mutex mutex;
  long manifest_status = 204;
  std::string manifest_body;
  long file_status = 200;
  std::string file_body;

  FakeShell shell;
  bridge::Dispatcher dispatcher;
  bridge::ResourceTable resources;
  bridge::ChannelHub channels{shell};
  // The commands must not keep this object alive themselves: the last test resets the pointer and
  // expects the pending answer to be dropped.
  std::shared_ptr<UpdateTargets> targets =
      std::make_shared<UpdateTargets>(UpdateTargets{resources, channels});
  // Declared last and so destroyed first, while the shell, the mutex and the bodies that the
  // getter uses still exist.
  BackgroundTasks tasks;
};

TEST_F(UpdateService, NoNewerVersionResolvesWithNull) {
  EXPECT_EQ(call("update.check").result, Json(nullptr));
}

TEST_F(UpdateService, CheckThenDownloadAndInstallReplacesTheProgram) {
  offer(program, program);
  const auto checked = call("update.check");
  ASSERT_TRUE(checked.result.has_value()) << checked.failure.value_or("");
  const auto& update = *checked.result;
  EXPECT_EQ(update["version"], "0.6.1");
  EXPECT_EQ(update["currentVersion"], "0.6.0");
  EXPECT_EQ(update["notes"], "notes");
  EXPECT_EQ(update["manifest"]["version"], "v0.6.1");

  const auto installed =
      call("update.download_and_install", {{"rid", update["rid"]}, {"onEvent", channel(3)}});
  EXPECT_EQ(installed.result, Json(nullptr)) << installed.failure.value_or("");
  EXPECT_EQ(read_file(executable), program);

  // Progress went to the calling window's page, in index order, then the end.
  std::vector<std::string> expected = {bridge::channel_message_script(
      3, 0, {{"event", "Started"}, {"data", {{"contentLength", program.size()}}}})};
  // expected.size() is the index of the next message, as one script is added per message. For
  // 30000 bytes Started is 0, the four Progress messages are 1 to 4, Finished is 5 and the end
  // script carries 6.
  for (std::size_t at = 0; at < program.size(); at += 8192) {
    expected.push_back(bridge::channel_message_script(
        3, expected.size(),
        {{"event", "Progress"},
         {"data", {{"chunkLength", std::min<std::size_t>(8192, program.size() - at)}}}}));
  }
  expected.push_back(bridge::channel_message_script(3, expected.size(), {{"event", "Finished"}}));
  expected.push_back(bridge::channel_end_script(3, expected.size()));
  std::vector<std::string> scripts;
  for (const auto& evaluation : shell.evaluated) {
    EXPECT_EQ(evaluation.label, "main");
    scripts.push_back(evaluation.script);
  }
  EXPECT_EQ(scripts, expected);
}

TEST_F(UpdateService, ATamperedDownloadIsRefusedAndTheProgramStays) {
  auto tampered = program;
  // One flipped bit keeps the length the same, so the download completes and it is the signature
  // that fails.
  tampered[100] ^= 0x01;
  offer(tampered, program);
  const auto rid = call("update.check").result.value()["rid"];
  const auto installed =
      call("update.download_and_install", {{"rid", rid}, {"onEvent", channel(1)}});
  EXPECT_EQ(installed.failure, "the update's signature does not match the downloaded file");
  EXPECT_EQ(read_file(executable), "0.6.0 program");
  // Only the program is left: the refused download's file is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(UpdateService, DownloadKeepsTheVerifiedInstallerForInstall) {
  offer(program, program);
  const auto rid = call("update.check").result.value()["rid"];
  EXPECT_EQ(call("update.install", {{"rid", rid}}).failure,
            "the update has not been downloaded yet");
  EXPECT_EQ(call("update.download", {{"rid", rid}, {"onEvent", channel(1)}}).result, Json(nullptr));
  EXPECT_EQ(read_file(executable), "0.6.0 program");
  // Kept in a hidden file beside the program until installed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
  EXPECT_EQ(call("update.install", {{"rid", rid}}).result, Json(nullptr));
  EXPECT_EQ(read_file(executable), program);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  // The one installer installs once.
  EXPECT_EQ(call("update.install", {{"rid", rid}}).failure,
            "the update has not been downloaded yet");
}

TEST_F(UpdateService, FailuresRejectWithTheirText) {
  {
    std::lock_guard lock(mutex);
    manifest_status = 500;
  }
  EXPECT_EQ(call("update.check").failure, "no valid release could be fetched (status 500)");
  EXPECT_EQ(call("update.download_and_install", {{"rid", 9}, {"onEvent", channel(1)}}).failure,
            "no pending update with id 9");
  // An id that exists but holds another type is answered just like an unknown one.
  const auto other_kind = resources.add(std::make_shared<int>(1));
  EXPECT_EQ(
      call("update.download_and_install", {{"rid", other_kind}, {"onEvent", channel(1)}}).failure,
      "no pending update with id " + std::to_string(other_kind));

  offer(program, program);
  const auto rid = call("update.check").result.value()["rid"];
  EXPECT_EQ(call("update.download_and_install", {{"rid", rid}}).failure,
            "missing progress channel argument: onEvent");
  {
    std::lock_guard lock(mutex);
    file_status = 403;
  }
  // Cleared so that the count below covers this call alone. The 403 comes before any Started
  // message, so the end script carries index 0.
  shell.evaluated.clear();
  EXPECT_EQ(call("update.download_and_install", {{"rid", rid}, {"onEvent", channel(5)}}).failure,
            "Download request failed with status: 403");
  EXPECT_EQ(read_file(executable), "0.6.0 program");
  // The page's stream is closed all the same.
  ASSERT_EQ(shell.evaluated.size(), 1u);
  EXPECT_EQ(shell.evaluated[0].script, bridge::channel_end_script(5, 0));
}

TEST_F(UpdateService, ProgressForAPageThatUnloadedIsDropped) {
  offer(program, program);
  const auto rid = call("update.check").result.value()["rid"];
  CallRecorder recorder;
  dispatcher.dispatch(
      kMainPage, call_json("update.download_and_install", {{"rid", rid}, {"onEvent", channel(1)}}),
      recorder.reply());
  // run_posted has not been called since the dispatch, so messages posted by now are still waiting
  // when the window is forgotten. The install itself goes on and answers null.
  channels.forget_window("main");  // the page reloaded; the next one's channel 1 is another
  while (recorder.answers == 0) shell.run_posted();
  EXPECT_EQ(recorder.result, Json(nullptr));
  EXPECT_TRUE(shell.evaluated.empty());
}

TEST_F(UpdateService, AnswersThatArriveAfterTheHostEndedAreDropped) {
  offer(program, program);
  CallRecorder recorder;
  dispatcher.dispatch(kMainPage, call_json("update.check", Json::object()), recorder.reply());
  targets.reset();  // the host let go of its windows' objects
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for the first posted task to run, which would have delivered the answer if targets still
  // existed.
  while (shell.run_posted() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(recorder.result, std::nullopt);
}

}  // namespace
}  // namespace tallyhold::update
