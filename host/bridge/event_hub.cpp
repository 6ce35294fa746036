/*
 * Connects page subscriptions to script delivery: the registry says which windows and ids want an
 * event, and one script per id is run in that window. The commands at the end expose this to
 * pages, reading their arguments before touching the hub. An emit with no subscribers does nothing
 * and still succeeds.
 */
#include "bridge/event_hub.h"

#include "bridge/page_scripts.h"

namespace tallyhold::bridge {

std::uint64_t EventHub::listen(std::string_view window_label, std::string_view event) {
  return subscriptions_.listen(window_label, event);
}

void EventHub::unlisten(std::string_view window_label, std::string_view event, std::uint64_t id) {
  subscriptions_.unlisten(window_label, event, id);
}

void EventHub::emit(std::string_view event, const Json& payload) {
  deliver(subscriptions_.targets(event), event, payload);
}

void EventHub::emit_to(std::string_view window_label, std::string_view event, const Json& payload) {
  deliver(subscriptions_.targets_in(window_label, event), event, payload);
}

void EventHub::forget_window(std::string_view window_label) {
  subscriptions_.forget_window(window_label);
}

void EventHub::deliver(const std::vector<SubscriptionRegistry::Target>& targets,
                       std::string_view event, const Json& payload) {
  for (const auto& target : targets) {
    shell_.evaluate(target.window_label, event_delivery_script(target.id, event, payload));
  }
}

namespace {

std::string event_name(const Json& args) {
  auto name = string_arg(args, "event");
  if (name.empty()) throw CommandFailure("an event needs a name");
  return name;
}

std::uint64_t subscription_id(const Json& args) {
  const auto id = integer_arg(args, "id");
  // Ids start at 1, and a negative number cast to unsigned would turn into a huge one.
  if (id <= 0) throw CommandFailure("not a subscription id");
  return static_cast<std::uint64_t>(id);
}

}  // namespace

// The handlers keep a reference to the hub, so it must outlive the dispatcher's use of them.
void add_event_commands(Dispatcher& dispatcher, EventHub& hub) {
  dispatcher.add("event.listen", answer_now([&hub](const CallContext& caller, const Json& args) {
                   // The window label comes from the caller's context, not from the arguments, so
                   // a page subscribes only for its own window.
                   return Json(hub.listen(caller.window_label, event_name(args)));
                 }));
  dispatcher.add("event.unlisten", answer_now([&hub](const CallContext& caller, const Json& args) {
                   hub.unlisten(caller.window_label, event_name(args), subscription_id(args));
                   // An id that was not subscribed gives the same null answer, as the hub drops
                   // the registry's result.
                   return Json(nullptr);
                 }));
  dispatcher.add("event.emit", answer_now([&hub](const CallContext&, const Json& args) {
                   hub.emit(event_name(args), args.value("payload", Json(nullptr)));
                   return Json(nullptr);
                 }));
  dispatcher.add("event.emit_to", answer_now([&hub](const CallContext&, const Json& args) {
                   hub.emit_to(string_arg(args, "target"), event_name(args),
                               args.value("payload", Json(nullptr)));
                   return Json(nullptr);
                 }));
}

}  // namespace tallyhold::bridge
