/*
 * Tests how JSON arguments become window options, then the window.create command that opens a
 * window from them in the fake shell. The conversion needs no shell and throws CommandFailure on a
 * bad value. The command tests go through the dispatcher, where a refusal shows up as a rejection,
 * and the shell's lists tell whether a window was opened or closed.
 */
#include "bridge/window_commands.h"

#include <gtest/gtest.h>

#include "call_recorder.h"
#include "fake_shell.h"

namespace tallyhold::bridge {
namespace {

using testing::call_json;
using testing::CallRecorder;
using testing::FakeShell;

constexpr Caller kMainPage{"main", "tallyhold://app/login", true};

const Json kSignIn{
    {"label", "oauth"},
    {"url",
     "http://127.0.0.1:8787/api/v1/auth/google?redirect=http%3A%2F%2F127.0.0.1%3A4000%2Fcallback"},
    {"title", "Sign in with Google"},
    {"width", 480},
    {"height", 660},
    {"center", true},
    {"resizable", false},
    {"userAgent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};

TEST(WindowOptionsFrom, ReadsEveryOption) {
  const auto options = window_options_from(kSignIn);
  EXPECT_EQ(options.label, "oauth");
  EXPECT_EQ(options.url, kSignIn["url"]);
  EXPECT_EQ(options.title, "Sign in with Google");
  EXPECT_EQ(options.inner_size.width, 480);
  EXPECT_EQ(options.inner_size.height, 660);
  EXPECT_TRUE(options.center);
  EXPECT_FALSE(options.resizable);
  // kSignIn gives no minimum size, so the option stays unset rather than becoming zero.
  EXPECT_FALSE(options.min_inner_size.has_value());
  EXPECT_EQ(options.user_agent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
}

TEST(WindowOptionsFrom, KeepsTheMainWindowsDefaultsForWhatIsNotGiven) {
  // Label and url are the two options that must be given; the checks below all read defaults.
  const auto options = window_options_from({{"label", "x"}, {"url", "https://example.com/"}});
  EXPECT_EQ(options.inner_size.width, 1280);
  EXPECT_EQ(options.inner_size.height, 800);
  EXPECT_TRUE(options.center);
  EXPECT_TRUE(options.resizable);
  EXPECT_EQ(options.user_agent, "");
}

TEST(WindowOptionsFrom, RefusesBadOptions) {
  // After the empty object each row has a single defect, so one refusal cannot hide another: a
  // missing or empty label, a missing url or one that is not http or https, a size that is zero,
  // negative, text or far too large, then a wrong type for resizable and userAgent.
  const std::vector<Json> bad{
      Json::object(),
      {{"url", "https://example.com/"}},
      {{"label", ""}, {"url", "https://example.com/"}},
      {{"label", "x"}},
      {{"label", "x"}, {"url", "file:///etc/passwd"}},
      {{"label", "x"}, {"url", "javascript:alert(1)"}},
      {{"label", "x"}, {"url", "/relative/path"}},
      {{"label", "x"}, {"url", "https://example.com/"}, {"width", 0}},
      {{"label", "x"}, {"url", "https://example.com/"}, {"height", -5}},
      {{"label", "x"}, {"url", "https://example.com/"}, {"width", "480"}},
      {{"label", "x"}, {"url", "https://example.com/"}, {"width", 1e9}},
      {{"label", "x"}, {"url", "https://example.com/"}, {"resizable", "no"}},
      {{"label", "x"}, {"url", "https://example.com/"}, {"userAgent", 5}},
  };
  for (const auto& args : bad) EXPECT_THROW(window_options_from(args), CommandFailure) << args;
}

TEST(WindowCreate, OpensTheWindowAndRefusesATakenLabelLeavingTheFirstAlone) {
  FakeShell shell;
  Dispatcher dispatcher;
  add_window_commands(dispatcher, shell);

  CallRecorder first;
  dispatcher.dispatch(kMainPage, call_json("window.create", kSignIn), first.reply());
  EXPECT_EQ(first.result, Json(nullptr));
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0].url, kSignIn["url"]);

  // Changes the address but keeps the label, so the refusal has to go by the label.
  auto again = kSignIn;
  again["url"] = "https://elsewhere.example/";
  CallRecorder second;
  dispatcher.dispatch(kMainPage, call_json("window.create", again), second.reply());
  // The fake shell's own error would read "label taken", so this wording shows that the text comes
  // from the command.
  EXPECT_EQ(second.failure, "a window labelled \"oauth\" already exists");
  EXPECT_EQ(shell.opened.size(), 1u);
  EXPECT_TRUE(shell.closed.empty());
  EXPECT_TRUE(shell.has_window("oauth"));
}

TEST(WindowCreate, TheSignInWindowCannotOpenWindows) {
  FakeShell shell;
  Dispatcher dispatcher;
  add_window_commands(dispatcher, shell);
  CallRecorder call;
  auto args = kSignIn;
  // popup is a label not in use, so the clash tested above cannot be the reason for this
  // rejection.
  args["label"] = "popup";
  dispatcher.dispatch({"oauth", "http://127.0.0.1:8787/dev", true},
                      call_json("window.create", args), call.reply());
  EXPECT_TRUE(call.failure.has_value());
  EXPECT_TRUE(shell.opened.empty());
}

}  // namespace
}  // namespace tallyhold::bridge
