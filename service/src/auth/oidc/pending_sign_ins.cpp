/*
 * Creates the random values of a sign-in and later redeems them once. begin returns the plain
 * state, nonce and browser key to the caller but stores only their hashes; take hashes what the
 * browser brings back to find and check the stored record. Both run in a store transaction, and
 * the caller supplies the time.
 */
#include "auth/oidc/pending_sign_ins.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <vector>

#include "auth/tokens.hpp"

namespace tallyhold::oidc {

namespace {

// Fractions are dropped: a sign-in begun at 1000.9 s is stored as expiring at 1600, and take
// refuses it from 1600.0 on.
std::int64_t seconds(PendingSignIns::Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// Both are 64 hex digits: compared in constant time.
bool same_hash(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string s256_challenge(const std::string& verifier) {
  std::vector<unsigned char> digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return tokens::base64url(digest);
}

NewSignIn PendingSignIns::begin(const std::string& redirect, Clock::time_point now) {
  NewSignIn fresh{tokens::new_token(), tokens::new_token(), {}, tokens::new_token()};
  std::string verifier = tokens::new_token();  // 43 characters, as PKCE asks at least
  fresh.code_challenge = s256_challenge(verifier);
  // The verifier is stored as it is, because the code exchange must send it; the other three are
  // only ever compared, so a hash is enough.
  const StoredSignIn stored{tokens::hash(fresh.state),       provider_, tokens::hash(fresh.nonce),
                            tokens::hash(fresh.browser_key), verifier,  redirect,
                            seconds(now + kLifetime)};
  store_->transaction(
      [&](Repository& repo) { repo.keep_sign_in(stored, seconds(now), capacity_); });
  return fresh;
}

std::optional<PendingSignIn> PendingSignIns::take(const std::string& state,
                                                  const std::string& browser_key,
                                                  Clock::time_point now) {
  std::optional<StoredSignIn> stored;
  // The record is removed before the checks below, so an expired sign-in or one of another
  // provider is used up too.
  store_->transaction([&](Repository& repo) { stored = repo.take_sign_in(tokens::hash(state)); });
  if (!stored || stored->expires_at <= seconds(now) || stored->provider != provider_ ||
      browser_key.empty() || !same_hash(tokens::hash(browser_key), stored->browser_key_hash)) {
    return std::nullopt;
  }
  return PendingSignIn{std::move(stored->nonce_hash), std::move(stored->code_verifier),
                       std::move(stored->redirect), std::move(stored->browser_key_hash)};
}

std::size_t PendingSignIns::size() const {
  std::size_t kept = 0;
  store_->read([&](Repository& repo) { kept = repo.sign_ins_kept(); });
  return kept;
}

}  // namespace tallyhold::oidc
