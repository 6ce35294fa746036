#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Loopback TCP sockets for POSIX and Winsock behind one plain interface.
// Sockets are made non-inheritable, so programs the host starts never hold them.
namespace tallyhold::net {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;                         // SOCKET
inline constexpr NativeSocket kNoSocket = ~NativeSocket{0};  // INVALID_SOCKET
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;
#endif

// Holds Winsock started (WSAStartup/WSACleanup) while it lives; nothing on
// POSIX. Every function below needs one alive; nesting is fine.
class NetworkStartup {
 public:
  NetworkStartup();
  ~NetworkStartup();
  NetworkStartup(const NetworkStartup&) = delete;
  NetworkStartup& operator=(const NetworkStartup&) = delete;
  // Empty when the start-up worked, otherwise why not.
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool started_ = false;
};

// Owns one socket and closes it when it goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(NativeSocket socket) : socket_(socket) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, kNoSocket)) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) reset(std::exchange(other.socket_, kNoSocket));
    return *this;
  }
  ~Socket() { reset(); }

  NativeSocket get() const { return socket_; }
  explicit operator bool() const { return socket_ != kNoSocket; }
  void reset(NativeSocket socket = kNoSocket);
  // Gives up ownership without closing.
  [[nodiscard]] NativeSocket release() { return std::exchange(socket_, kNoSocket); }

 private:
  NativeSocket socket_ = kNoSocket;
};

// "operation failed: text (os error N)" for the last socket error of this thread.
std::string last_error_text(std::string_view operation);

// A listening socket on 127.0.0.1, the port it got, or why there is none
// (`error` empty on success).
struct Listening {
  Socket socket;
  uint16_t port = 0;
  std::string error;
  bool address_in_use = false;  // the asked-for port is taken
};

// Listens on 127.0.0.1:`port`; 0 lets the system choose. A port another
// socket holds is refused (on Windows exclusively), one left in TIME_WAIT by
// an earlier run of this program is taken again (on POSIX).
Listening listen_loopback(uint16_t port = 0);

// The next connection, or an empty socket after an error.
// Interrupted waits are repeated.
Socket accept_connection(const Socket& listener);

// A connection to 127.0.0.1:`port`, or an empty socket.
Socket connect_loopback(uint16_t port);

// Whether the socket has something to read (or an end or error) within `timeout`.
bool wait_readable(const Socket& socket, std::chrono::milliseconds timeout);

// Limits how long one receive or send may block; false when it cannot be set.
bool set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout);
bool set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout);

// Reads up to `size` bytes: the count, 0 at the end of the stream, -1 on an
// error or an expired time-out. Interrupted reads are repeated.
long receive_some(const Socket& socket, char* buffer, std::size_t size);

// Sends all of `bytes`; a peer that has gone never raises a signal. True when
// everything was sent.
bool send_all(const Socket& socket, std::string_view bytes);

// Ends both directions, waking a thread blocked in receive on it.
void shutdown_both(const Socket& socket);

}  // namespace tallyhold::net
