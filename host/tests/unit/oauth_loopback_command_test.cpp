/*
 * Runs the oauth_loopback command from the page's call to the closed sign-in window. Dispatching
 * the command yields a port; the test then plays the browser and sends a redirect to it over a
 * real socket. The receiver posts its work to the fake shell, and it takes effect when the test
 * runs the posted tasks. What the page would see is read from the shell's recorded scripts and
 * closed labels.
 */
#include "app/oauth_loopback_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "bridge/page_scripts.h"
#include "call_recorder.h"
#include "fake_shell.h"
#include "net/socket.h"

namespace tallyhold::app {
namespace {

using bridge::Json;
using testing::call_json;
using testing::CallRecorder;
using testing::FakeShell;

// Sends one request line to the receiver and reads its whole answer.
std::string redirect(std::uint16_t port, const std::string& request_line) {
  const net::NetworkStartup network;
  const auto connection = net::connect_loopback(port);
  if (!connection) return {};
  // The read loop below ends when the receiver closes the connection, so the return value is the
  // whole answer. A failed connect gives an empty string.
  net::send_all(connection, request_line + "\r\nHost: 127.0.0.1\r\n\r\n");
  std::string answer;
  char buffer[1024];
  for (long n; (n = net::receive_some(connection, buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer;
}

// Waits for the receiver thread's posts, as the main loop would run them.
void run_posts_until(FakeShell& shell, const std::function<bool()>& done) {
  // Running out of time is not reported here; the caller's own checks fail then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // The tasks run on the test's thread, so the fake shell's plain vectors need no lock.
    shell.run_posted();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class OauthLoopbackCommand : public ::testing::Test {
 protected:
  OauthLoopbackCommand() {
    add_oauth_loopback_command(dispatcher, shell.poster(), targets);
    shell.labels.insert("main");
    shell.labels.insert("oauth");
  }

  std::uint16_t start() {
    CallRecorder call;
    // The result is read right after this call, so the command must answer before dispatch
    // returns.
    dispatcher.dispatch({"main", "tallyhold://app/login", true},
                        call_json("oauth_loopback", Json::object()), call.reply());
    EXPECT_TRUE(call.result.has_value()) << call.failure.value_or("");
    EXPECT_TRUE(call.result->is_number_unsigned());
    return call.result->get<std::uint16_t>();
  }

  FakeShell shell;
  bridge::EventHub events{shell};
  bridge::Dispatcher dispatcher;
  // Declared last because it is built from shell and events, which must exist first.
  std::shared_ptr<SignInTargets> targets =
      std::make_shared<SignInTargets>(SignInTargets{shell, events});
};

TEST_F(OauthLoopbackCommand, EmitsTheTokenToEveryPageThenClosesTheSignInWindow) {
  const auto first = events.listen("main", "oauth-token");
  const auto second = events.listen("main", "oauth-token");
  const auto port = start();

  // The token holds a percent escape and equals signs on purpose: it must reach the page exactly
  // as sent, not decoded or cut at "=".
  const auto answer = redirect(port, "GET /callback?token=ab%2Fc== HTTP/1.1");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  run_posts_until(shell, [&] { return !shell.closed.empty(); });

  // Two listeners in one window give two scripts, in the order in which they were registered.
  ASSERT_EQ(shell.evaluated.size(), 2u);
  EXPECT_EQ(shell.evaluated[0].script,
            bridge::event_delivery_script(first, "oauth-token", "ab%2Fc=="));
  EXPECT_EQ(shell.evaluated[1].script,
            bridge::event_delivery_script(second, "oauth-token", "ab%2Fc=="));
  EXPECT_EQ(shell.closed, std::vector<std::string>{"oauth"});
}

TEST_F(OauthLoopbackCommand, ARedirectWithoutTokenStillClosesTheWindowButEmitsNothing) {
  events.listen("main", "oauth-token");
  const auto port = start();
  redirect(port, "GET /callback?error=denied HTTP/1.1");
  run_posts_until(shell, [&] { return !shell.closed.empty(); });
  EXPECT_TRUE(shell.evaluated.empty());
  EXPECT_EQ(shell.closed, std::vector<std::string>{"oauth"});
}

TEST_F(OauthLoopbackCommand, TwoCallsGiveTwoReceiversOnTwoPorts) {
  const auto one = start();
  const auto two = start();
  EXPECT_NE(one, two);
  // The later receiver is served first, which shows that neither waits for the other.
  EXPECT_FALSE(redirect(two, "GET /callback?token=second HTTP/1.1").empty());
  EXPECT_FALSE(redirect(one, "GET /callback?token=first HTTP/1.1").empty());
}

TEST_F(OauthLoopbackCommand, ARedirectAfterTheHostHasGoneDoesNothing) {
  events.listen("main", "oauth-token");
  const auto port = start();
  // Gives up the fixture's reference. The test passes only if the command does not keep the
  // targets alive itself.
  targets.reset();
  redirect(port, "GET /callback?token=late HTTP/1.1");
  // There is no event to wait for when nothing should happen, so a fixed pause gives the receiver
  // time to post.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  shell.run_posted();
  EXPECT_TRUE(shell.evaluated.empty());
  EXPECT_TRUE(shell.closed.empty());
}

}  // namespace
}  // namespace tallyhold::app
