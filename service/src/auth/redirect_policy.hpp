#pragma once
#include <string>

#include "app/config.hpp"

namespace tallyhold {

// A sign-in return target is either the desktop host's loopback receiver,
// http://127.0.0.1:<port>/callback, or <allowed origin>/auth/callback.
// Anything else would make the service an open redirect.
bool redirect_allowed(const Config& config, const std::string& target);

// The target with the token appended as its `token` query pair.
std::string redirect_with_token(const std::string& target, const std::string& token);

// The target with `error=<code>` appended: how a refused sign-in returns
// without a token.
std::string redirect_with_error(const std::string& target, const std::string& code);

}  // namespace tallyhold
