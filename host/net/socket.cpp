/*
 * Opens and uses blocking IPv4 TCP sockets on the loopback address, with the platform's variant of
 * each step chosen by the preprocessor. A server goes through listen_loopback, then
 * accept_connection, and uses receive_some and send_all on the accepted Socket; a client starts at
 * connect_loopback. Failures come back as values while the reason stays in the system's per-thread
 * error code, so that has to be read before another system call replaces it. A Socket owns each
 * handle from the moment it is made, so an early return closes it.
 */
#include "socket.h"

#ifdef _WIN32
// winsock2.h brings windows.h in the order it needs.
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <system_error>

namespace tallyhold::net {

namespace {

#ifdef _WIN32
int last_error() { return ::WSAGetLastError(); }
bool interrupted(int code) { return code == WSAEINTR; }
#else
int last_error() { return errno; }
bool interrupted(int code) { return code == EINTR; }
#endif

sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Non-inheritability is asked for in the creating call itself, so a process started by another
// thread in between cannot pick the socket up. A failed call yields the value of kNoSocket, which
// makes the returned Socket test false.
Socket new_stream_socket() {
#ifdef _WIN32
  return Socket(static_cast<NativeSocket>(
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
#else
  return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
#endif
}

// Winsock takes the time-out as a DWORD of milliseconds, POSIX as a timeval: 1500 ms becomes
// tv_sec 1 and tv_usec 500000. Zero switches the limit off on both instead of making calls return
// at once.
bool set_timeout(const Socket& socket, int option, std::chrono::milliseconds timeout) {
#ifdef _WIN32
  const DWORD value = static_cast<DWORD>(timeout.count());
  return ::setsockopt(socket.get(), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
#else
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(socket.get(), SOL_SOCKET, option, &value, sizeof value) == 0;
#endif
}

}  // namespace

// A failure is kept in error_ instead of thrown, so the caller has to look at error(). WSAStartup
// returns its code directly, not through WSAGetLastError.
NetworkStartup::NetworkStartup() {
#ifdef _WIN32
  WSADATA data{};
  const int code = ::WSAStartup(MAKEWORD(2, 2), &data);
  if (code != 0) {
    error_ = "WSAStartup failed: " + std::system_category().message(code) + " (os error " +
             std::to_string(code) + ")";
  } else {
    started_ = true;
  }
#endif
}

NetworkStartup::~NetworkStartup() {
#ifdef _WIN32
  // Winsock counts start-ups, so only a successful one may be balanced by a clean-up.
  if (started_) ::WSACleanup();
#endif
}

// Closes what is held before taking the new handle, so it must not be given the handle it already
// holds: that would be closed and then kept.
void Socket::reset(NativeSocket socket) {
  if (socket_ != kNoSocket) {
#ifdef _WIN32
    ::closesocket(socket_);
#else
    ::close(socket_);
#endif
  }
  socket_ = socket;
}

std::string last_error_text(std::string_view operation) {
  // Read first, because building the strings below may itself change the error code.
  const int code = last_error();
  return std::string(operation) + " failed: " + std::system_category().message(code) +
         " (os error " + std::to_string(code) + ")";
}

Listening listen_loopback(uint16_t port) {
  Listening out;
  Socket socket = new_stream_socket();
  if (!socket) {
    out.error = last_error_text("socket");
    return out;
  }
  const int on = 1;
#ifdef _WIN32
  // No other socket may bind the same port while this one holds it.
  ::setsockopt(socket.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
#else
  // On Linux this only lets a port in TIME_WAIT be bound again; a port
  // another socket listens on stays refused.
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
  const auto address = loopback_address(port);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
#ifdef _WIN32
    out.address_in_use = last_error() == WSAEADDRINUSE || last_error() == WSAEACCES;
#else
    out.address_in_use = last_error() == EADDRINUSE;
#endif
    // The text is built while `socket` is still open; its destructor closes it on return and may
    // change the error code.
    out.error = last_error_text("bind");
    return out;
  }
  if (::listen(socket.get(), SOMAXCONN) != 0) {
    out.error = last_error_text("listen");
    return out;
  }
  // With port 0 the system picks the port during bind, so the real number has to be read back from
  // the socket.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    out.error = last_error_text("getsockname");
    return out;
  }
  out.port = ntohs(bound.sin_port);
  out.socket = std::move(socket);
  return out;
}

Socket accept_connection(const Socket& listener) {
  while (true) {
#ifdef _WIN32
    const SOCKET accepted = ::accept(listener.get(), nullptr, nullptr);
    if (accepted != INVALID_SOCKET) {
      // Accepted sockets inherit the listener's flags but not for sure its
      // non-inheritability on every Windows version.
      ::SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
      return Socket(static_cast<NativeSocket>(accepted));
    }
#else
    const int accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) return Socket(accepted);
#endif
    if (!interrupted(last_error())) return Socket();
  }
}

Socket connect_loopback(uint16_t port) {
  Socket socket = new_stream_socket();
  if (!socket) return socket;
  const auto address = loopback_address(port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Socket();
  }
  return socket;
}

bool wait_readable(const Socket& socket, std::chrono::milliseconds timeout) {
#ifdef _WIN32
  WSAPOLLFD entry{};
  entry.fd = socket.get();
  entry.events = POLLRDNORM;
  return ::WSAPoll(&entry, 1, static_cast<INT>(timeout.count())) > 0;
#else
  pollfd entry{};
  entry.fd = socket.get();
  entry.events = POLLIN;
  while (true) {
    const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (ready >= 0) return ready > 0;
    if (!interrupted(last_error())) return false;
  }
#endif
}

bool set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  return set_timeout(socket, SO_RCVTIMEO, timeout);
}

bool set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  return set_timeout(socket, SO_SNDTIMEO, timeout);
}

long receive_some(const Socket& socket, char* buffer, std::size_t size) {
  while (true) {
#ifdef _WIN32
    // recv takes an int here; the cap also keeps the count within long, which has 32 bits on
    // Windows.
    const int wanted = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    const int got = ::recv(socket.get(), buffer, wanted, 0);
#else
    const ssize_t got = ::recv(socket.get(), buffer, size, 0);
#endif
    if (got >= 0) return static_cast<long>(got);
    if (!interrupted(last_error())) return -1;
  }
}

// One send may take only part: if 4 of 10 bytes are accepted, the view shrinks to the last 6 and
// the loop goes on. After false, some bytes may already have gone out.
bool send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    const int wanted = bytes.size() > 0x7fffffff ? 0x7fffffff : static_cast<int>(bytes.size());
    const int sent = ::send(socket.get(), bytes.data(), wanted, 0);
#else
    // MSG_NOSIGNAL: a peer that has gone must not kill the process with SIGPIPE.
    const ssize_t sent = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
#endif
    if (sent < 0) {
      if (interrupted(last_error())) continue;
      return false;
    }
    if (sent == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The handle stays open and owned by the Socket, so its number cannot be reused while another
// thread is still blocked on it.
void shutdown_both(const Socket& socket) {
#ifdef _WIN32
  ::shutdown(socket.get(), SD_BOTH);
#else
  ::shutdown(socket.get(), SHUT_RDWR);
#endif
}

}  // namespace tallyhold::net
