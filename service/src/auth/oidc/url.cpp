/*
 * Splits http and https addresses into the parts the sign-in code needs, and escapes text for use
 * in them. parse_url is strict and gives nullopt for what it does not accept; it lowers scheme and
 * host and fills in the default port, so later comparisons need no special cases. loopback_host
 * judges the text alone and looks up no names.
 */
#include "auth/oidc/url.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tallyhold {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The whole text must be a number from 1 to 65535: "80a" fails on `end`, "0" and "-1" on the lower
// bound, "70000" on the upper.
bool valid_port(std::string_view port) {
  int value = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  return !port.empty() && error == std::errc() && end == port.data() + port.size() && value > 0 &&
         value <= 65535;
}

}  // namespace

std::string Url::origin() const {
  bool default_port = (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
  std::string shown_host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return scheme + "://" + shown_host + (default_port ? "" : ":" + port);
}

std::optional<Url> parse_url(std::string_view text) {
  Url url;
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  url.scheme = lower(text.substr(0, scheme_end));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(scheme_end + 3);
  auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view port;
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host = lower(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    // An IPv6 address without brackets does not get through: "::1" leaves an empty host, and
    // "fe80::1" leaves ":1" as the port.
    auto colon = authority.find(':');
    url.host = lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (url.host.empty()) return std::nullopt;
  if (url.host.find_first_of(" \t\r\n\\") != std::string::npos) return std::nullopt;
  if (port.empty()) {
    url.port = url.scheme == "https" ? "443" : "80";
  } else {
    if (!valid_port(port)) return std::nullopt;
    url.port = std::string(port);
  }
  if (tail.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  url.query_or_fragment = tail.find_first_of("?#") != std::string_view::npos;
  // The fragment is cut off and a missing path becomes "/": "/a?b#c" gives "/a?b", and "?x=1"
  // gives "/?x=1".
  auto fragment = tail.find('#');
  url.target = std::string(tail.substr(0, fragment));
  if (url.target.empty() || url.target.front() != '/') url.target = "/" + url.target;
  return url;
}

bool loopback_host(std::string_view host) {
  const std::string name = lower(host);
  if (name == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would make c >> 4 a negative index into kHex. Byte
  // 0xC3 becomes "%C3", a space "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace tallyhold
