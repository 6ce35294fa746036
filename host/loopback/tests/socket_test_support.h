#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/socket.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace tallyhold::testing_support {

// A connected client socket to 127.0.0.1:port, or an empty one.
inline net::Socket connect_loopback(uint16_t port) { return net::connect_loopback(port); }

inline bool send_text(const net::Socket& socket, std::string_view text) {
  return net::send_all(socket, text);
}

// Ends the sending direction only: the peer reads its end, and can still answer.
inline void shutdown_sending(const net::Socket& socket) {
#ifdef _WIN32
  ::shutdown(socket.get(), SD_SEND);
#else
  ::shutdown(socket.get(), SHUT_WR);
#endif
}

// Everything the peer sends until it closes, giving up after `limit`.
inline std::string read_to_end(const net::Socket& socket,
                               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!net::wait_readable(socket, left)) break;
    const long got = net::receive_some(socket, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

}  // namespace tallyhold::testing_support
