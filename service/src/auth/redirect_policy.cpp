/*
 * Decides by whole-string matching where a sign-in may return, then builds that address with a
 * token or an error code as one more query pair.
 */
#include "auth/redirect_policy.hpp"

#include <algorithm>
#include <regex>

namespace tallyhold {

bool redirect_allowed(std::span<const std::string> page_origins, const std::string& target) {
  static const std::regex loopback(R"(^http://127\.0\.0\.1:([0-9]{1,5})/callback$)");
  std::smatch match;
  if (std::regex_match(target, match, loopback)) {
    // The pattern admits at most five digits, so stoi cannot overflow; 99999 gets this far and
    // fails the range check.
    int port = std::stoi(match[1].str());
    return port >= 1 && port <= 65535;
  }
  constexpr std::string_view kCallback = "/auth/callback";
  if (!target.ends_with(kCallback)) return false;
  std::string origin = target.substr(0, target.size() - kCallback.size());
  // The remainder must equal a page origin in full, not merely begin with one.
  return std::find(page_origins.begin(), page_origins.end(), origin) != page_origins.end();
}

std::string redirect_with_token(const std::string& target, const std::string& token) {
  // Tokens are base64url, so they need no escaping in a query.
  return target + (target.find('?') == std::string::npos ? "?" : "&") + "token=" + token;
}

std::string redirect_with_error(const std::string& target, const std::string& code) {
  return target + (target.find('?') == std::string::npos ? "?" : "&") + "error=" + code;
}

}  // namespace tallyhold
