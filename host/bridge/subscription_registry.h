#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::bridge {

// Event subscriptions of the pages, by window label and event name. Ids are
// unique for the life of the process, so a page never mistakes an old id for
// a new one after a reload.
class SubscriptionRegistry {
 public:
  struct Target {
    std::string window_label;
    std::uint64_t id;
    bool operator==(const Target&) const = default;
  };

  std::uint64_t listen(std::string_view window_label, std::string_view event);

  // False when no such subscription exists (already ended, or another page's).
  bool unlisten(std::string_view window_label, std::string_view event, std::uint64_t id);

  // The page in that window unloaded or the window closed: its
  // subscriptions end with it.
  void forget_window(std::string_view window_label);

  // Every subscription to `event`, in window then id order.
  std::vector<Target> targets(std::string_view event) const;

  // The subscriptions to `event` of one window, in id order.
  std::vector<Target> targets_in(std::string_view window_label, std::string_view event) const;

 private:
  std::map<std::string, std::map<std::string, std::set<std::uint64_t>, std::less<>>, std::less<>>
      by_window_;
  std::uint64_t next_id_ = 1;
};

}  // namespace tallyhold::bridge
