/*
 * Runs the identity and process commands through a dispatcher wired to a fake shell. A restart
 * marks the shared exit_request, answers, and leaves the quit as a posted task that waits until
 * run_posted() is called, so the tests can look at the state between the answer and the end of the
 * loop. A separate test pins the main window's options.
 */
#include "app/app_commands.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "call_recorder.h"
#include "fake_shell.h"

namespace tallyhold::app {
namespace {

using bridge::Json;
using testing::call_json;
using testing::CallRecorder;
using testing::FakeShell;

constexpr bridge::Caller kMainPage{"main", "tallyhold://app/", true};

class AppCommands : public ::testing::Test {
 protected:
  AppCommands() {
    add_app_info_commands(dispatcher);
    add_process_commands(dispatcher, shell, exit_request);
  }

  // The recorder is read as soon as dispatch returns, so this suits commands that answer before
  // returning.
  CallRecorder call(const std::string& command, const Json& args = Json::object()) {
    CallRecorder recorder;
    dispatcher.dispatch(kMainPage, call_json(command, args), recorder.reply());
    return recorder;
  }

  FakeShell shell;
  bridge::Dispatcher dispatcher;
  ExitRequest exit_request;
};

TEST_F(AppCommands, TellTheApplicationsIdentity) {
  EXPECT_EQ(call("app.name").result, Json("BRASK-Tallyhold"));
  EXPECT_EQ(call("app.version").result, Json("0.6.0"));
  EXPECT_EQ(call("app.identifier").result, Json("com.brask.tallyhold"));
}

TEST_F(AppCommands, RestartAnswersFirstThenEndsTheLoop) {
  EXPECT_EQ(call("process.restart").result, Json(nullptr));
  EXPECT_TRUE(exit_request.restart);
  EXPECT_EQ(shell.quits, 0);  // not yet: the answer must leave first
  shell.run_posted();
  EXPECT_EQ(shell.quits, 1);
}

TEST_F(AppCommands, ExitKeepsItsCodeAndRefusesANonNumber) {
  EXPECT_EQ(call("process.exit", {{"code", 3}}).result, Json(nullptr));
  EXPECT_FALSE(exit_request.restart);
  EXPECT_EQ(exit_request.exit_code, 3);
  shell.run_posted();
  EXPECT_EQ(shell.quits, 1);

  // The code is the text "3", not a number, so the call fails. The earlier task has already run,
  // so a count of 0 shows that this call posted nothing.
  EXPECT_TRUE(call("process.exit", {{"code", "3"}}).failure.has_value());
  EXPECT_EQ(shell.run_posted(), 0u);
}

// The same commands succeed for kMainPage, so the failure here comes from who is calling.
TEST_F(AppCommands, TheSignInWindowCannotRestartOrExit) {
  for (const auto* command : {"process.restart", "process.exit"}) {
    CallRecorder recorder;
    dispatcher.dispatch({"oauth", "https://accounts.example.com/", true},
                        call_json(command, Json::object()), recorder.reply());
    EXPECT_TRUE(recorder.failure.has_value());
  }
  EXPECT_FALSE(exit_request.restart);
  EXPECT_EQ(shell.run_posted(), 0u);
}

TEST(MainWindow, MatchesTheConfiguredWindow) {
  const auto options = main_window_options();
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.title, "BRASK-Tallyhold");
  EXPECT_EQ(options.url, "tallyhold://app/");
  EXPECT_EQ(options.inner_size.width, 1280);
  EXPECT_EQ(options.inner_size.height, 800);
  // Ends the test when there is no minimum size, before the lines below read it.
  ASSERT_TRUE(options.min_inner_size.has_value());
  EXPECT_EQ(options.min_inner_size->width, 960);
  EXPECT_EQ(options.min_inner_size->height, 600);
  EXPECT_TRUE(options.center);
  EXPECT_TRUE(options.resizable);
  EXPECT_TRUE(options.user_agent.empty());
}

}  // namespace
}  // namespace tallyhold::app
