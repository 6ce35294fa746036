#include "auth/oidc/pending_sign_ins.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <vector>

#include "auth/tokens.hpp"

namespace tallyhold::oidc {

std::string s256_challenge(const std::string& verifier) {
  std::vector<unsigned char> digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return tokens::base64url(digest);
}

NewSignIn PendingSignIns::begin(const std::string& redirect,
                                std::chrono::steady_clock::time_point now) {
  NewSignIn fresh{tokens::new_token(), tokens::new_token(), {}, tokens::new_token()};
  std::string verifier = tokens::new_token();  // 43 characters, as PKCE asks at least
  fresh.code_challenge = s256_challenge(verifier);
  std::lock_guard lock(mutex_);
  prune(now);
  if (entries_.size() >= kCapacity) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
      return a.second.expires < b.second.expires;
    });
    entries_.erase(oldest);
  }
  entries_[tokens::hash(fresh.state)] = {
      {tokens::hash(fresh.nonce), verifier, redirect, tokens::hash(fresh.browser_key)},
      now + kLifetime};
  return fresh;
}

std::optional<PendingSignIn> PendingSignIns::take(const std::string& state,
                                                  const std::string& browser_key,
                                                  std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(tokens::hash(state));
  if (found == entries_.end()) return std::nullopt;
  Entry entry = std::move(found->second);
  entries_.erase(found);
  if (entry.expires <= now || browser_key.empty()) return std::nullopt;
  // Both hashes are 64 hex digits: compare them in constant time.
  std::string presented = tokens::hash(browser_key);
  const std::string& expected = entry.sign_in.browser_key_hash;
  if (presented.size() != expected.size() ||
      CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  return std::move(entry.sign_in);
}

std::size_t PendingSignIns::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void PendingSignIns::prune(std::chrono::steady_clock::time_point now) {
  std::erase_if(entries_, [now](const auto& item) { return item.second.expires <= now; });
}

}  // namespace tallyhold::oidc
