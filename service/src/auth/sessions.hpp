#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "store/repository.hpp"

namespace tallyhold::sessions {

inline constexpr std::chrono::seconds kLifetime = std::chrono::hours(24 * 30);

// Creates a session for the user and returns its bearer token (kept only hashed).
std::string start(Repository& repo, Id user_id);

struct Authenticated {
  User user;
  std::string token_hash;
  bool refresh_due = false;  // the expiry should be pushed forward (see refresh)
};

// The user a bearer token belongs to; nullopt when the token is unknown or
// expired. Only reads, so it can run inside a read-only transaction. Whether
// the user is a platform administrator is the caller's to say (it comes from
// the settings, not the store).
std::optional<Authenticated> authenticate(Repository& repo, const std::string& token);

// Moves the session's expiry to the full lifetime from now.
void refresh(Repository& repo, const std::string& token_hash);

// The token of an "Authorization: Bearer …" header value, if it has one.
std::optional<std::string> bearer_token(const std::string& header);

}  // namespace tallyhold::sessions
