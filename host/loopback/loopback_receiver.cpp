/*
 * Sets up the listening socket on the caller's thread, where each failing step can still be
 * returned as text, then hands it to a detached thread for a single exchange. That thread takes
 * the token from the request line, sends the fixed answer and only then runs the callbacks.
 */
#include "loopback_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "confirmation_response.h"
#include "connection_io.h"
#include "request_line.h"
#include "unique_fd.h"

namespace tallyhold {

namespace {

std::string os_error_text(std::string_view operation, int code) {
  return std::string(operation) + " failed: " + std::system_category().message(code) +
         " (os error " + std::to_string(code) + ")";
}

// Gives an empty descriptor on any error but EINTR, which the caller takes as the end of the
// receiver.
UniqueFd accept_one(int listener) {
  while (true) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return UniqueFd();
  }
}

// Callback failures are dropped like every other failure after the start.
template <typename Callback, typename... Args>
void call_quietly(const Callback& callback, Args&&... args) {
  if (!callback) return;
  try {
    callback(std::forward<Args>(args)...);
  } catch (...) {
  }
}

// Owns the listener by value, so returning closes it and the port stops accepting. The connection
// is closed on return too, after both callbacks, so a slow callback delays the end of the stream
// for the client.
void serve_one_connection(UniqueFd listener, const std::function<void(std::string)>& on_token,
                          const std::function<void()>& on_finished) {
  UniqueFd connection = accept_one(listener.get());
  if (!connection) return;  // no answer, no event, no window closed

  const auto token = token_from_request_line(read_request_line(connection.get()));
  write_all(connection.get(), confirmation_response());
  if (token) call_quietly(on_token, *token);
  call_quietly(on_finished);
}

}  // namespace

LoopbackStart start_loopback_receiver(std::function<void(std::string token)> on_token,
                                      std::function<void()> on_finished) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return {0, os_error_text("socket", errno)};

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {0, os_error_text("bind", errno)};
  }
  // From here on the kernel queues incoming connections, so the returned port can be used even
  // before the thread reaches accept.
  if (::listen(listener.get(), SOMAXCONN) != 0) return {0, os_error_text("listen", errno)};

  // Binding to port 0 let the kernel choose, so the real number has to be asked for, while the
  // listener is still owned here.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return {0, os_error_text("getsockname", errno)};
  }
  const uint16_t port = ntohs(bound.sin_port);

  try {
    // The thread keeps its own copies of the arguments, so the callback references in
    // serve_one_connection stay valid after this function returns.
    std::thread(serve_one_connection, std::move(listener), std::move(on_token),
                std::move(on_finished))
        .detach();
  } catch (const std::system_error& failure) {
    // The socket went into the arguments of the thread that never ran; they are gone, so it is
    // closed.
    return {0, std::string("could not start the receiver thread: ") + failure.what()};
  }
  return {port, {}};
}

}  // namespace tallyhold
