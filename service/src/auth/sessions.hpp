#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "app/config.hpp"
#include "store/repository.hpp"

namespace tallyhold::sessions {

inline constexpr std::chrono::seconds kLifetime = std::chrono::hours(24 * 30);

// Creates a session for the user and returns its bearer token (kept only hashed).
std::string start(Repository& repo, Id user_id);

// The user a bearer token belongs to, refreshing its expiry; nullopt when the
// token is unknown or expired.
std::optional<User> authenticate(Repository& repo, const Config& config, const std::string& token);

// The token of an "Authorization: Bearer …" header value, if it has one.
std::optional<std::string> bearer_token(const std::string& header);

}  // namespace tallyhold::sessions
