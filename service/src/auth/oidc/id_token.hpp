#pragma once
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::oidc {

// A compact JWS split into its parts; nothing about it is trusted yet.
struct SignedToken {
  nlohmann::json header;
  nlohmann::json claims;
  std::string signing_input;  // "<header>.<payload>" as received
  std::vector<unsigned char> signature;

  std::string algorithm() const;  // header "alg", or ""
  std::string key_id() const;     // header "kid", or ""
};

// Nullopt when the text is not three base64url parts of which the first two
// are JSON objects.
std::optional<SignedToken> parse_signed_token(std::string_view compact);

std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text);

// Why the header of an ID token is refused, or "" when it is acceptable: it
// must name RS256 or ES256, and no critical extensions ("crit", RFC 7515
// 4.1.11): this client understands none, so a token that depends on one is
// refused whatever it names.
std::string header_refusal(const nlohmann::json& header);

// True when the signature is a valid RS256 or ES256 (P-256) signature of the
// signing input by the public key given as a JWK. The header's algorithm must
// match the key's type (and the key's own "alg", when it names one); RSA keys
// need at least 2048 bits. Anything else is false, never an exception.
bool signature_valid(const SignedToken& token, const nlohmann::json& jwk);

struct ClaimRules {
  std::string issuer;
  std::string audience;    // our client id
  std::string nonce_hash;  // SHA-256 hex of the nonce we sent
  std::chrono::system_clock::time_point now;
  std::chrono::seconds skew{60};  // allowed clock difference
};

// The verified identity an ID token names.
struct Identity {
  std::string subject;
  std::string email;
  std::string name;  // may be empty
};

// Checks iss, aud, azp (ours when present, required with several audiences),
// exp and iat (each allowed `skew` of clock difference), nonce,
// and that the token carries an e-mail address the provider has verified.
// Returns the identity or, on refusal, the reason (for the log; it holds no
// secret).
struct ClaimsOutcome {
  std::optional<Identity> identity;
  std::string refusal;
};
ClaimsOutcome check_claims(const nlohmann::json& claims, const ClaimRules& rules);

}  // namespace tallyhold::oidc
