#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "store/store.hpp"

namespace tallyhold::oidc {

// What the start of a sign-in hands to the provider's address.
struct NewSignIn {
  std::string state;
  std::string nonce;
  std::string code_challenge;  // S256 of the verifier
  std::string browser_key;     // the value of the starting browser's binding cookie
};

// What the return needs, found by the state it brings back.
struct PendingSignIn {
  std::string nonce_hash;
  std::string code_verifier;
  std::string redirect;  // the checked return target of our own client
  std::string browser_key_hash;
};

// Sign-ins under way with one provider, kept in the store so that a return
// reaching any service process (or one restarted since) finds them: keyed by
// the SHA-256 of their state, holding only the SHA-256 of their nonce and of
// their browser key. Each is taken at most once and lives for kLifetime; at
// most kCapacity are kept (the oldest go first), so a flood of starts cannot
// grow the database without bound.
class PendingSignIns {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::chrono::minutes kLifetime{10};
  static constexpr std::size_t kCapacity = 10000;

  PendingSignIns(Store& store, std::string provider, std::size_t capacity = kCapacity)
      : store_(&store), provider_(std::move(provider)), capacity_(capacity) {}

  NewSignIn begin(const std::string& redirect, Clock::time_point now);
  // Removes the sign-in of this state and returns it if it is fresh, was
  // begun for this provider and `browser_key` is the one it was started
  // with. A return from another browser still uses the sign-in up: the link
  // it leaked is worth nothing.
  std::optional<PendingSignIn> take(const std::string& state, const std::string& browser_key,
                                    Clock::time_point now);
  std::size_t size() const;

 private:
  Store* store_;
  std::string provider_;
  std::size_t capacity_;
};

// The PKCE S256 challenge of a verifier: base64url(SHA-256(verifier)).
std::string s256_challenge(const std::string& verifier);

}  // namespace tallyhold::oidc
