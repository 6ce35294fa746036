/*
 * Drives a dispatcher with message text and a caller, and checks what comes back through the
 * recorder. The fixture registers two handlers: one notes what it was given, the other throws, so
 * a test can tell a refusal made beforehand from a failure inside a handler. The last tests take
 * the reply object and the argument readers by themselves.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include "call_recorder.h"

namespace tallyhold::bridge {
namespace {

using testing::call_json;
using testing::CallRecorder;

constexpr Caller kMainPage{"main", "tallyhold://app/index.html", true};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatcher.add("app.name", answer_now([this](const CallContext& context, const Json& args) {
                     ++calls;
                     seen_label = context.window_label;
                     seen_args = args;
                     return Json("BRASK-Tallyhold");
                   }));
    dispatcher.add("process.exit", answer_now([](const CallContext&, const Json& args) -> Json {
                     // The presence of code picks the exception type: {"code":1} gives a
                     // CommandFailure, {} a plain runtime_error, so both ways into a rejection can
                     // be tested.
                     if (args.contains("code")) throw CommandFailure("cannot exit now");
                     throw std::runtime_error("unexpected");
                   }));
  }

  Dispatcher dispatcher;
  int calls = 0;
  std::string seen_label;
  Json seen_args;
};

TEST_F(DispatcherTest, ResolvesAPermittedCallWithTheHandlersResult) {
  CallRecorder call;
  dispatcher.dispatch(kMainPage, call_json("app.name", {{"x", 1}}), call.reply());
  ASSERT_TRUE(call.result.has_value());
  EXPECT_EQ(*call.result, "BRASK-Tallyhold");
  EXPECT_EQ(seen_label, "main");
  EXPECT_EQ(seen_args, (Json{{"x", 1}}));
  EXPECT_EQ(call.answers, 1);
}

TEST_F(DispatcherTest, MissingOrNullArgumentsCountAsEmpty) {
  for (const auto* message : {R"({"cmd":"app.name"})", R"({"cmd":"app.name","args":null})"}) {
    CallRecorder call;
    dispatcher.dispatch(kMainPage, message, call.reply());
    EXPECT_TRUE(call.result.has_value()) << message;
    // seen_args begins as JSON null, which does not equal an empty object, so the first round
    // passes only if the handler really received {}.
    EXPECT_EQ(seen_args, Json::object());
  }
}

TEST_F(DispatcherTest, RejectsMalformedMessagesWithoutCallingAnything) {
  const char* messages[] = {"",
                            "not json",
                            "[]",
                            R"({"args":{}})",
                            R"({"cmd":5})",
                            R"({"cmd":"app.name","args":[1]})",
                            R"({"cmd":"app.name","args":"x"})"};
  for (const auto* message : messages) {
    CallRecorder call;
    dispatcher.dispatch(kMainPage, message, call.reply());
    EXPECT_TRUE(call.failure.has_value()) << message;
    EXPECT_EQ(call.answers, 1) << message;
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(DispatcherTest, RefusedCallersNeverReachTheHandler) {
  // The first caller differs from kMainPage in label and address, the second in address alone, the
  // third only in the last flag. Refusing the second and third shows that address and flag each
  // count by themselves.
  const Caller callers[] = {{"oauth", "https://accounts.example.com/", true},
                            {"main", "https://evil.example/", true},
                            {"main", "tallyhold://app/index.html", false}};
  for (const auto& caller : callers) {
    CallRecorder call;
    dispatcher.dispatch(caller, call_json("app.name", Json::object()), call.reply());
    EXPECT_EQ(call.failure, "this page may not call the host");
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(DispatcherTest, UnknownAndUnregisteredCommandsAreRejected) {
  CallRecorder unknown;
  dispatcher.dispatch(kMainPage, call_json("shell.open", Json::object()), unknown.reply());
  EXPECT_EQ(unknown.failure, "unknown command: shell.open");

  // In the permission set, but this host has no handler for it.
  CallRecorder unregistered;
  // Gets the same wording as shell.open above, so a page cannot tell the two cases apart by the
  // answer.
  dispatcher.dispatch(kMainPage, call_json("app.version", Json::object()), unregistered.reply());
  EXPECT_EQ(unregistered.failure, "unknown command: app.version");
}

TEST_F(DispatcherTest, HandlerFailuresBecomeTheRejectionText) {
  CallRecorder failing;
  dispatcher.dispatch(kMainPage, call_json("process.exit", {{"code", 1}}), failing.reply());
  EXPECT_EQ(failing.failure, "cannot exit now");

  CallRecorder crashing;
  dispatcher.dispatch(kMainPage, call_json("process.exit", Json::object()), crashing.reply());
  EXPECT_EQ(crashing.failure, "unexpected");
}

TEST(Reply, AnswersOnceAndADroppedReplyRejects) {
  CallRecorder twice;
  {
    // The reply's end at the closing brace is part of the test: one that was already answered must
    // not add the dropped-reply rejection, which would raise answers to 2.
    auto reply = twice.reply();
    reply.resolve(1);
    reply.reject("late");
    reply.resolve(2);
  }
  EXPECT_EQ(twice.result, Json(1));
  EXPECT_FALSE(twice.failure.has_value());
  EXPECT_EQ(twice.answers, 1);

  CallRecorder dropped;
  { auto reply = dropped.reply(); }
  EXPECT_EQ(dropped.failure, "the host gave no answer");
}

TEST(Arguments, ReadersCheckPresenceAndType) {
  const Json args{{"text", "t"}, {"number", 4}, {"flag", false}, {"real", 1.5}};
  EXPECT_EQ(string_arg(args, "text"), "t");
  EXPECT_EQ(integer_arg(args, "number"), 4);
  // A false in the data wins over the fallback true; the next line, with the key absent, takes the
  // fallback.
  EXPECT_FALSE(bool_arg(args, "flag", true));
  EXPECT_TRUE(bool_arg(args, "absent", true));
  EXPECT_THROW(string_arg(args, "number"), CommandFailure);
  EXPECT_THROW(string_arg(args, "absent"), CommandFailure);
  // 1.5 is a number but not an integer; it is refused, not cut down to 1.
  EXPECT_THROW(integer_arg(args, "real"), CommandFailure);
  EXPECT_THROW(bool_arg(args, "text", true), CommandFailure);
}

}  // namespace
}  // namespace tallyhold::bridge
