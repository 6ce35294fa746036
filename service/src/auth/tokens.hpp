#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::tokens {

// Cryptographically random bytes; throws when the system source fails.
std::vector<unsigned char> random_bytes(std::size_t count);
// A new bearer token: 32 random bytes, base64url without padding.
std::string new_token();
// The only form in which a token is stored: SHA-256, lower-case hex.
std::string hash(std::string_view token);
std::string base64url(const std::vector<unsigned char>& bytes);

}  // namespace tallyhold::tokens
