#include "loopback_receiver.h"

#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "confirmation_response.h"
#include "connection_io.h"
#include "net/socket.h"
#include "request_line.h"

namespace tallyhold {

namespace {

// Callback failures are dropped like every other failure after the start.
template <typename Callback, typename... Args>
void call_quietly(const Callback& callback, Args&&... args) {
  if (!callback) return;
  try {
    callback(std::forward<Args>(args)...);
  } catch (...) {
  }
}

// `network` keeps the sockets usable until they are closed here.
void serve_one_connection(const std::unique_ptr<net::NetworkStartup>& network,
                          net::Socket& listener, const std::function<void(std::string)>& on_token,
                          const std::function<void()>& on_finished) {
  (void)network;
  const net::Socket connection = net::accept_connection(listener);
  listener.reset();
  if (!connection) return;  // no answer, no event, no window closed

  const auto token = token_from_request_line(read_request_line(connection));
  write_all(connection, confirmation_response());
  if (token) call_quietly(on_token, *token);
  call_quietly(on_finished);
}

}  // namespace

LoopbackStart start_loopback_receiver(std::function<void(std::string token)> on_token,
                                      std::function<void()> on_finished) {
  auto network = std::make_unique<net::NetworkStartup>();
  if (!network->error().empty()) return {0, network->error()};
  auto listening = net::listen_loopback(0);
  if (!listening.error.empty()) return {0, listening.error};

  try {
    std::thread([network = std::move(network), listener = std::move(listening.socket),
                 on_token = std::move(on_token), on_finished = std::move(on_finished)]() mutable {
      serve_one_connection(network, listener, on_token, on_finished);
    }).detach();
  } catch (const std::system_error& failure) {
    // The socket went into the arguments of the thread that never ran; they are gone, so it is
    // closed.
    return {0, std::string("could not start the receiver thread: ") + failure.what()};
  }
  return {listening.port, {}};
}

}  // namespace tallyhold
