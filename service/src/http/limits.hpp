#pragma once
#include <chrono>
#include <cstddef>

namespace tallyhold {

// Every bound the HTTP layer puts on its clients, with the values the service
// runs with (service/README.md lists them). Tests shorten the timeouts.
struct Limits {
  // A request body, whatever its framing (Content-Length or chunked). A larger
  // declared length is refused before any of the body is read.
  std::size_t max_body_bytes = 64 * 1024;
  // The body of a route that takes a file (the stock import), which a
  // spreadsheet of ten thousand lines fits in. Applied the same way.
  std::size_t max_file_body_bytes = 8 * 1024 * 1024;
  // The whole request head: the request line, every header field and the
  // empty line that ends them.
  std::size_t max_head_bytes = 16 * 1024;

  // A connection with no request under way: a new one, or one kept alive.
  std::chrono::milliseconds idle_timeout{15'000};
  // The whole request head, from its first byte.
  std::chrono::milliseconds head_timeout{10'000};
  // The whole request body, from the end of its head.
  std::chrono::milliseconds body_timeout{30'000};
  // A reply that makes no progress (the client stopped reading).
  std::chrono::milliseconds write_stall_timeout{30'000};
  // The TLS handshake.
  std::chrono::milliseconds handshake_timeout{10'000};
  // After a refusal that ends the connection, what the client still sends is
  // read and dropped for this long (or up to linger_bytes), so that a reset
  // does not destroy the reply before the client has read it.
  std::chrono::milliseconds linger_timeout{2'000};
  std::size_t linger_bytes = 1024 * 1024;

  // Descriptors held for clients: one per open connection and one more per
  // file being sent. A connection past it is closed as soon as it is
  // accepted; a file past it is answered 503. Never more than the open-file
  // limit leaves after reserved_descriptors.
  std::size_t max_connections = 1000;
  // Connections from one client address (an IPv6 client by its /64), so that
  // one client cannot take the room of all others. --max-connections-per-client.
  std::size_t max_connections_per_client = 100;
  // Descriptors kept for the service's own use: the store's connections, the
  // event loop, the log, outgoing sign-in requests.
  std::size_t reserved_descriptors = 64;
  // Threads for network input and output, and for handlers and store work.
  int network_threads = 2;
  int worker_threads = 4;
  // On stop: how long replies under way may take before the rest are dropped.
  std::chrono::milliseconds stop_grace{10'000};
};

}  // namespace tallyhold
