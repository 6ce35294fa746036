#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyhold::bridge {

// The one origin whose pages may reach the host, and the one window label
// that holds the permission set.
inline constexpr std::string_view kEmbeddedOrigin = "tallyhold://app";
inline constexpr std::string_view kMainWindowLabel = "main";

// Who sent a bridge message: the window it came from, the address of the
// page shown in that window's top frame, and whether the sender is that top
// frame (false when a subframe sent it; unknown senders count as subframes).
struct Caller {
  std::string_view window_label;
  std::string_view page_uri;
  bool top_frame = true;
};

// "scheme://host[:port]" of an absolute address, scheme and host in lower
// case; empty when the address has no authority.
std::string origin_of(std::string_view uri);

// Whether `command` is in the permission set granted to the main window.
bool in_permission_set(std::string_view command);

// The program's own command, handed to its handler rather than the shell.
bool is_own_command(std::string_view command);

// Null when the caller may make this call; otherwise the failure text the
// call is rejected with. Only the embedded origin's top frame in the main
// window gets any call at all, the program's own command included.
std::optional<std::string> refusal(const Caller& caller, std::string_view command);

}  // namespace tallyhold::bridge
