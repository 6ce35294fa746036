#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/access_rules.h"

namespace tallyhold::bridge {

using Json = nlohmann::json;

// A command that cannot be carried out; its text reaches the page as the
// rejected call's failure.
struct CommandFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The answer to one call. Exactly one of the two is used, once; a reply that
// is dropped unanswered rejects the call so the page never waits forever.
// Answer and drop replies on the main thread: they reach the web view.
class Reply {
 public:
  using Resolve = std::function<void(const Json&)>;
  using Reject = std::function<void(const std::string&)>;

  Reply(Resolve resolve, Reject reject);
  void resolve(const Json& result) const;
  void reject(const std::string& failure) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Where a permitted call came from, as handlers see it.
struct CallContext {
  std::string window_label;
};

using CommandHandler = std::function<void(const CallContext&, const Json& args, Reply)>;

// A handler that answers at once: its return value resolves the call, a
// thrown CommandFailure (or any other exception) rejects it.
CommandHandler answer_now(std::function<Json(const CallContext&, const Json& args)> body);

// Checks each page message against the access rules and hands it to the
// handler of its command.
class Dispatcher {
 public:
  void add(std::string command, CommandHandler handler);

  // `message` is the JSON the page posted: {"cmd": text, "args": object}.
  void dispatch(const Caller& caller, std::string_view message, Reply reply) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// Argument readers for handlers; a missing or mistyped member fails the call.
std::string string_arg(const Json& args, std::string_view name);
std::int64_t integer_arg(const Json& args, std::string_view name);
bool bool_arg(const Json& args, std::string_view name, bool fallback);

}  // namespace tallyhold::bridge
