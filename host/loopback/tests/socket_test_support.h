/*
 * Gives tests a small blocking TCP client for a server on the loopback interface: connect_loopback
 * opens the socket, send_text writes a whole request, and read_to_end collects the reply. Failures
 * come back as an empty descriptor, false or a shorter string, so the calling test has to check
 * for them.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace tallyhold::testing_support {

// A connected client socket to 127.0.0.1:port, or an empty one with errno set.
inline UniqueFd connect_loopback(uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Releasing the descriptor can change errno, so the error from connect is saved and put back
    // for the caller.
    const int saved = errno;
    fd.reset();
    errno = saved;
  }
  return fd;
}

inline bool send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    // The kernel may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into a false result instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Everything the peer sends until it closes, giving up after `limit`.
inline std::string read_to_end(int fd, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The limit covers the whole read, not each wait. Stopping at zero also matters because poll
    // would wait forever on a negative timeout.
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

}  // namespace tallyhold::testing_support
