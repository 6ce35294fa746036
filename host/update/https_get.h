#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::update {

// One GET over HTTPS. Plain HTTP is refused, redirects included.
struct HttpsGet {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  // A certificate authority trusted besides the system's (test builds only).
  std::string extra_ca_file;
  // A transfer that receives nothing for this long fails; so does one that
  // cannot even connect within it.
  std::chrono::milliseconds stall_limit{std::chrono::seconds(60)};
  // The transfer stops once this turns true (the host is ending).
  const std::atomic<bool>* stopping = nullptr;
};

// The final response's status and announced length (after any redirects).
struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
};

// Once the head is known: return false to skip the body.
using OnHead = std::function<bool(const ResponseHead&)>;
using OnChunk = std::function<void(std::string_view)>;

// The transport the update service uses; tests hand in their own.
using HttpsGetter =
    std::function<ResponseHead(const HttpsGet&, const OnHead& on_head, const OnChunk& on_chunk)>;

// libcurl on Linux, WinHTTP on Windows. `on_head` runs once, before the first chunk (or after the
// transfer when the body is empty); `on_chunk` per received piece. Throws
// UpdateError on any transport failure.
ResponseHead https_get(const HttpsGet& request, const OnHead& on_head, const OnChunk& on_chunk);

}  // namespace tallyhold::update
