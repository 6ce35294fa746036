#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/dispatcher.h"
#include "bridge/subscription_registry.h"
#include "shell/shell.h"

namespace tallyhold::bridge {

// Host events: pages subscribe by name, the host delivers each emitted event
// once per subscription by running the page glue's delivery function.
// Main thread only.
class EventHub {
 public:
  explicit EventHub(shell::Shell& shell) : shell_(shell) {}

  std::uint64_t listen(std::string_view window_label, std::string_view event);
  void unlisten(std::string_view window_label, std::string_view event, std::uint64_t id);
  void emit(std::string_view event, const Json& payload);
  void emit_to(std::string_view window_label, std::string_view event, const Json& payload);
  void forget_window(std::string_view window_label);

 private:
  void deliver(const std::vector<SubscriptionRegistry::Target>& targets, std::string_view event,
               const Json& payload);

  shell::Shell& shell_;
  SubscriptionRegistry subscriptions_;
};

// event.listen {event} -> id, event.unlisten {event, id}, event.emit
// {event, payload}, event.emit_to {target, event, payload}.
void add_event_commands(Dispatcher& dispatcher, EventHub& hub);

}  // namespace tallyhold::bridge
