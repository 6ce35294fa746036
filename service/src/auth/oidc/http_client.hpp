#pragma once
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "auth/oidc/url.hpp"

namespace tallyhold {

struct FetchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FetchRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string content_type;  // for a body
};

struct FetchReply {
  int status = 0;
  std::string content_type;
  std::string body;
};

// One request to the OpenID provider over HTTPS (the peer's certificate is
// checked against the system's authorities and the host name), or over plain
// HTTP to a loopback host only. The reply is bounded in size and time;
// redirects are not followed. Throws FetchError; its message never holds the
// request's body or headers.
FetchReply fetch(const FetchRequest& request,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tallyhold
