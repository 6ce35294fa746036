/*
 * Takes a page's message from raw text to an answer: parse it, apply the access rules, find the
 * handler, normalise the arguments, then run the handler. Each early exit rejects the reply, and
 * so does an exception from the handler. Handlers may keep their copy of the reply and answer
 * later; the copies share one state, which lets the first answer through.
 */
#include "bridge/dispatcher.h"

#include <mutex>

namespace tallyhold::bridge {

// Shared by the copies of one Reply and not copyable itself, so the destructor runs once per call,
// when the last copy goes.
struct Reply::State {
  State(Resolve on_resolve, Reject on_reject)
      : resolve(std::move(on_resolve)), reject(std::move(on_reject)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  Resolve resolve;
  Reject reject;
  std::once_flag answered;
  // A once_flag cannot be asked whether it has fired, so the destructor reads this instead.
  bool used = false;

  ~State() {
    if (!used && reject) reject("the host gave no answer");
  }
};

Reply::Reply(Resolve resolve, Reject reject)
    : state_(std::make_shared<State>(std::move(resolve), std::move(reject))) {}

void Reply::resolve(const Json& result) const {
  std::call_once(state_->answered, [&] {
    state_->used = true;
    state_->resolve(result);
  });
}

void Reply::reject(const std::string& failure) const {
  std::call_once(state_->answered, [&] {
    state_->used = true;
    state_->reject(failure);
  });
}

CommandHandler answer_now(std::function<Json(const CallContext&, const Json& args)> body) {
  return [body = std::move(body)](const CallContext& context, const Json& args, Reply reply) {
    Json result;
    try {
      result = body(context, args);
    } catch (const std::exception& failure) {
      reply.reject(failure.what());
      return;
    }
    // Outside the try block, so that only a failure of the body is turned into a rejection here.
    reply.resolve(result);
  };
}

void Dispatcher::add(std::string command, CommandHandler handler) {
  // Adding a command again replaces its earlier handler.
  handlers_.insert_or_assign(std::move(command), std::move(handler));
}

void Dispatcher::dispatch(const Caller& caller, std::string_view message, Reply reply) const {
  const auto parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") ||
      !parsed["cmd"].is_string()) {
    reply.reject("malformed host call");
    return;
  }
  const auto command = parsed["cmd"].get<std::string>();
  if (auto refused = refusal(caller, command)) {
    reply.reject(*refused);
    return;
  }
  const auto handler = handlers_.find(command);
  if (handler == handlers_.end()) {
    reply.reject("unknown command: " + command);
    return;
  }
  Json args = parsed.value("args", Json::object());
  // value() covers only a missing member; an explicit null is made an empty object here.
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) {
    reply.reject("the arguments of a host call must be an object");
    return;
  }
  try {
    handler->second(CallContext{std::string(caller.window_label)}, args, reply);
  } catch (const std::exception& failure) {
    // If the handler had already answered before throwing, this rejection does nothing.
    reply.reject(failure.what());
  }
}

std::string string_arg(const Json& args, std::string_view name) {
  const auto member = args.find(name);
  if (member == args.end() || !member->is_string()) {
    throw CommandFailure("missing text argument: " + std::string(name));
  }
  return member->get<std::string>();
}

std::int64_t integer_arg(const Json& args, std::string_view name) {
  const auto member = args.find(name);
  if (member == args.end() || !member->is_number_integer()) {
    throw CommandFailure("missing whole-number argument: " + std::string(name));
  }
  return member->get<std::int64_t>();
}

bool bool_arg(const Json& args, std::string_view name, bool fallback) {
  const auto member = args.find(name);
  if (member == args.end() || member->is_null()) return fallback;
  if (!member->is_boolean()) throw CommandFailure("not a yes/no argument: " + std::string(name));
  return member->get<bool>();
}

}  // namespace tallyhold::bridge
