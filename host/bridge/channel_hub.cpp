/*
 * Routes progress messages by handle: opening a channel ties a host-side number to a window and
 * that page's own channel id, and later sends look both up again. A handle that is no longer in
 * the map is ignored, so work still running after its page has gone may keep sending.
 */
#include "bridge/channel_hub.h"

#include "bridge/page_scripts.h"

namespace tallyhold::bridge {

std::uint64_t ChannelHub::open(std::string_view window_label, std::uint64_t page_channel_id) {
  const auto handle = next_handle_++;
  channels_.emplace(handle, Channel{std::string(window_label), page_channel_id});
  return handle;
}

void ChannelHub::send(std::uint64_t handle, const Json& message) {
  const auto found = channels_.find(handle);
  if (found == channels_.end()) return;
  auto& channel = found->second;
  shell_.evaluate(channel.window_label,
                  channel_message_script(channel.page_channel_id, channel.next_index++, message));
}

void ChannelHub::end(std::uint64_t handle) {
  const auto found = channels_.find(handle);
  if (found == channels_.end()) return;
  const auto& channel = found->second;
  // The marker takes the next unused index: after messages 0, 1 and 2 it carries 3, which tells
  // the page how many come before it.
  shell_.evaluate(channel.window_label,
                  channel_end_script(channel.page_channel_id, channel.next_index));
  channels_.erase(found);
}

void ChannelHub::forget_window(std::string_view window_label) {
  std::erase_if(channels_, [window_label](const auto& entry) {
    return entry.second.window_label == window_label;
  });
}

std::uint64_t channel_arg(const Json& args, std::string_view name) {
  const auto member = args.find(name);
  if (member != args.end() && member->is_object()) {
    const auto id = member->find("__tallyholdChannel");
    // Checked as a signed number, so a negative id is refused before the unsigned read.
    if (id != member->end() && id->is_number_integer() && id->get<std::int64_t>() > 0) {
      return id->get<std::uint64_t>();
    }
  }
  throw CommandFailure("missing progress channel argument: " + std::string(name));
}

}  // namespace tallyhold::bridge
