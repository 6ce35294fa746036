#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "shell/shell.h"

namespace tallyhold::bridge {

// Progress channels of pending calls: each message gets the channel's next
// running index and goes to the page of the window that made the call. A
// page that unloads ends its channels, so nothing meant for it reaches the
// next page (whose channel ids start over). Main thread only.
class ChannelHub {
 public:
  explicit ChannelHub(shell::Shell& shell) : shell_(shell) {}

  // Opens the page's channel `page_channel_id`; returns the host's handle.
  std::uint64_t open(std::string_view window_label, std::uint64_t page_channel_id);
  // Both do nothing once the channel is closed or its page gone.
  void send(std::uint64_t handle, const Json& message);
  // Sends the end marker and closes the channel.
  void end(std::uint64_t handle);
  void forget_window(std::string_view window_label);

 private:
  struct Channel {
    std::string window_label;
    std::uint64_t page_channel_id;
    std::uint64_t next_index = 0;
  };
  shell::Shell& shell_;
  std::map<std::uint64_t, Channel> channels_;
  std::uint64_t next_handle_ = 1;
};

// The page's channel id in a call's arguments: the member `name` holds
// {"__tallyholdChannel": id}, as the page's Channel serialises itself.
std::uint64_t channel_arg(const Json& args, std::string_view name);

}  // namespace tallyhold::bridge
