#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tallyhold {

// Outcome of starting a receiver: the port it listens on, or why it could not
// start (`error` is empty on success).
struct LoopbackStart {
  uint16_t port = 0;
  std::string error;
};

// Starts a one-shot receiver for the sign-in redirect on 127.0.0.1 and a port
// picked by the system. A detached thread serves exactly one connection: it
// reads the request line, answers with the confirmation page, then calls
// `on_token` (only when the line carried a token) and `on_finished` (always),
// and closes everything. Both callbacks run on that thread, after the answer
// has been written; failures after the start are never reported.
LoopbackStart start_loopback_receiver(std::function<void(std::string token)> on_token,
                                      std::function<void()> on_finished);

}  // namespace tallyhold
