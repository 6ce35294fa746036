#pragma once
#include <span>
#include <string>

namespace tallyhold {

// A sign-in return target is either the desktop host's loopback receiver,
// http://127.0.0.1:<port>/callback, or <page origin>/auth/callback, where the
// page origins are the addresses the service serves its pages from.
// Anything else would make the service an open redirect.
bool redirect_allowed(std::span<const std::string> page_origins, const std::string& target);

// The target with the token appended as its `token` query pair.
std::string redirect_with_token(const std::string& target, const std::string& token);

// The target with `error=<code>` appended: how a refused sign-in returns
// without a token.
std::string redirect_with_error(const std::string& target, const std::string& code);

}  // namespace tallyhold
