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
  // The request line and header fields together.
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

  // Open connections; more are closed as soon as they are accepted.
  std::size_t max_connections = 1000;
  // Threads for network input and output, and for handlers and store work.
  int network_threads = 2;
  int worker_threads = 4;
  // On stop: how long replies under way may take before the rest are dropped.
  std::chrono::milliseconds stop_grace{10'000};
};

}  // namespace tallyhold
