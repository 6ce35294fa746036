/*
 * Exercises the event commands as a page would call them, from message text through the dispatcher
 * to the hub, which delivers an event by evaluating one script per matching subscription in the
 * fake shell. The fixture's helper turns a rejected call into an exception. Tests then compare the
 * recorded scripts with ones built from the ids that listen returned.
 */
#include "bridge/event_hub.h"

#include <gtest/gtest.h>

#include "bridge/page_scripts.h"
#include "call_recorder.h"
#include "fake_shell.h"

namespace tallyhold::bridge {
namespace {

using testing::call_json;
using testing::CallRecorder;
using testing::FakeShell;

constexpr Caller kMainPage{"main", "tallyhold://app/login", true};

class EventCommands : public ::testing::Test {
 protected:
  EventCommands() { add_event_commands(dispatcher, hub); }

  // Works only for commands that answer before dispatch returns, because the recorder is a local
  // and is read straight away.
  Json call(const std::string& command, const Json& args) {
    CallRecorder recorder;
    dispatcher.dispatch(kMainPage, call_json(command, args), recorder.reply());
    if (recorder.failure) throw std::runtime_error(*recorder.failure);
    return *recorder.result;
  }

  std::uint64_t listen(const std::string& event) {
    return call("event.listen", {{"event", event}, {"target", {{"kind", "Any"}}}})
        .get<std::uint64_t>();
  }

  FakeShell shell;
  // Members are built in this order and destroyed in reverse: the hub works on the shell, and the
  // handlers in the dispatcher are registered with the hub.
  EventHub hub{shell};
  Dispatcher dispatcher;
};

TEST_F(EventCommands, TwoHandlersBothReceiveOneEmittedEvent) {
  const auto first = listen("oauth-token");
  const auto second = listen("oauth-token");
  listen("something-else");

  EXPECT_EQ(call("event.emit", {{"event", "oauth-token"}, {"payload", "tok"}}), Json(nullptr));
  ASSERT_EQ(shell.evaluated.size(), 2u);
  EXPECT_EQ(shell.evaluated[0].label, "main");
  EXPECT_EQ(shell.evaluated[0].script, event_delivery_script(first, "oauth-token", "tok"));
  EXPECT_EQ(shell.evaluated[1].script, event_delivery_script(second, "oauth-token", "tok"));
}

TEST_F(EventCommands, UnlistenStopsDeliveryToThatSubscriptionOnly) {
  const auto ended = listen("oauth-token");
  const auto kept = listen("oauth-token");
  call("event.unlisten", {{"event", "oauth-token"}, {"id", ended}});
  hub.emit("oauth-token", "tok");
  ASSERT_EQ(shell.evaluated.size(), 1u);
  EXPECT_EQ(shell.evaluated[0].script, event_delivery_script(kept, "oauth-token", "tok"));
}

TEST_F(EventCommands, EmitToReachesOnlyTheTargetWindow) {
  const auto id = listen("ping");
  // Adds a listener in another window directly at the hub, since the call helper speaks for main
  // only. Without it the test could not tell emit_to from a plain emit.
  hub.listen("oauth", "ping");
  call("event.emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", {{"n", 1}}}});
  ASSERT_EQ(shell.evaluated.size(), 1u);
  EXPECT_EQ(shell.evaluated[0].label, "main");
  EXPECT_EQ(shell.evaluated[0].script, event_delivery_script(id, "ping", {{"n", 1}}));

  call("event.emit_to", {{"target", "nowhere"}, {"event", "ping"}});
  // A target window nobody listens in is no error: the call resolves and the count stays at 1.
  EXPECT_EQ(shell.evaluated.size(), 1u);
}

TEST_F(EventCommands, AReloadedPageHearsNothingForItsOldSubscriptions) {
  listen("oauth-token");
  hub.forget_window("main");
  hub.emit("oauth-token", "tok");
  EXPECT_TRUE(shell.evaluated.empty());
}

TEST_F(EventCommands, BadArgumentsAreRejected) {
  EXPECT_THROW(call("event.listen", Json::object()), std::runtime_error);
  EXPECT_THROW(call("event.listen", {{"event", ""}}), std::runtime_error);
  EXPECT_THROW(call("event.unlisten", {{"event", "x"}, {"id", "7"}}), std::runtime_error);
  // The id has to be a non-negative number; the string "7" above is refused as well.
  EXPECT_THROW(call("event.unlisten", {{"event", "x"}, {"id", -1}}), std::runtime_error);
  EXPECT_THROW(call("event.emit_to", {{"event", "x"}}), std::runtime_error);
}

}  // namespace
}  // namespace tallyhold::bridge
