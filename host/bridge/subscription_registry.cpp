/*
 * Keeps ids in nested maps, window label to event name to id set, with one counter for all
 * windows. Ending a subscription takes the label, event and id together, so a set that does not
 * fit leaves everything unchanged. Forgetting a window drops its whole branch but leaves the
 * counter alone, so its ids are not given out again.
 */
#include "bridge/subscription_registry.h"

namespace tallyhold::bridge {

std::uint64_t SubscriptionRegistry::listen(std::string_view window_label, std::string_view event) {
  const auto id = next_id_++;
  auto window = by_window_.try_emplace(std::string(window_label)).first;
  window->second[std::string(event)].insert(id);
  return id;
}

bool SubscriptionRegistry::unlisten(std::string_view window_label, std::string_view event,
                                    std::uint64_t id) {
  const auto window = by_window_.find(window_label);
  if (window == by_window_.end()) return false;
  const auto ids = window->second.find(event);
  if (ids == window->second.end() || ids->second.erase(id) == 0) return false;
  // Emptied levels are removed from the inside out: with ids 1 and 2, ending 1 leaves the event in
  // place, and ending 2 removes it and then, if it was the last, the window.
  if (ids->second.empty()) window->second.erase(ids);
  if (window->second.empty()) by_window_.erase(window);
  return true;
}

void SubscriptionRegistry::forget_window(std::string_view window_label) {
  if (const auto window = by_window_.find(window_label); window != by_window_.end()) {
    by_window_.erase(window);
  }
}

std::vector<SubscriptionRegistry::Target> SubscriptionRegistry::targets(
    std::string_view event) const {
  std::vector<Target> out;
  for (const auto& [label, events] : by_window_) {
    if (const auto ids = events.find(event); ids != events.end()) {
      for (const auto id : ids->second) out.push_back({label, id});
    }
  }
  return out;
}

std::vector<SubscriptionRegistry::Target> SubscriptionRegistry::targets_in(
    std::string_view window_label, std::string_view event) const {
  std::vector<Target> out;
  const auto window = by_window_.find(window_label);
  if (window == by_window_.end()) return out;
  if (const auto ids = window->second.find(event); ids != window->second.end()) {
    for (const auto id : ids->second) out.push_back({window->first, id});
  }
  return out;
}

}  // namespace tallyhold::bridge
