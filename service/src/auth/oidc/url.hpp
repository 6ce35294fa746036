#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tallyhold {

// An absolute http(s) address split for a client request.
struct Url {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets for IPv6
  std::string port;    // explicit or the scheme's default
  std::string target;  // path and query, at least "/"
  bool query_or_fragment = false;

  // scheme://host[:port], the port left out when it is the scheme's default.
  std::string origin() const;
};

// Nullopt for anything but an absolute http:// or https:// address with a
// host; user information ("user@host") is refused.
std::optional<Url> parse_url(std::string_view text);

// 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) or the name localhost.
bool loopback_host(std::string_view host);

// Percent-encodes every byte but the unreserved ones (RFC 3986).
std::string url_encode(std::string_view text);

}  // namespace tallyhold
