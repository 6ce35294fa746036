#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhold::shell::browser_window {

// SHA-1 of `bytes`; only the WebSocket handshake uses it, where it names
// nothing secret.
std::array<std::uint8_t, 20> sha1(std::string_view bytes);

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace tallyhold::shell::browser_window
