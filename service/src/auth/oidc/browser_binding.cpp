/*
 * Builds the Set-Cookie values that set and clear the sign-in cookie, and reads a cookie's value
 * from a Cookie header. Both builders share one helper, so the name and attributes agree as long
 * as the caller passes the same flag and path.
 */
#include "auth/oidc/browser_binding.hpp"

namespace tallyhold::oidc {

namespace {

std::string cookie(const std::string& value, long long max_age, bool secure,
                   std::string_view path) {
  std::string line = std::string(kBindingCookie) + "=" + value +
                     "; Max-Age=" + std::to_string(max_age) + "; Path=" + std::string(path) +
                     "; HttpOnly; SameSite=Lax";
  if (secure) line += "; Secure";
  return line;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string binding_cookie(const std::string& value, std::chrono::seconds lifetime, bool secure,
                           std::string_view return_path) {
  return cookie(value, lifetime.count(), secure, return_path);
}

std::string clearing_cookie(bool secure, std::string_view return_path) {
  // Max-Age=0 makes the browser drop the cookie, but only if the path matches the one it was set
  // with.
  return cookie("", 0, secure, return_path);
}

std::string cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view pair = trimmed(header.substr(0, end));
    // The header advances before the checks, so `continue` on a pair without "=" cannot loop
    // forever.
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (trimmed(pair.substr(0, equals)) == name)
      return std::string(trimmed(pair.substr(equals + 1)));
  }
  return {};
}

}  // namespace tallyhold::oidc
