#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "auth/oidc/http_client.hpp"
#include "auth/oidc/id_token.hpp"
#include "auth/oidc/pending_sign_ins.hpp"
#include "auth/oidc/settings.hpp"

namespace tallyhold::oidc {

using Fetcher = std::function<FetchReply(const FetchRequest&)>;

// The Authorization value that names a confidential client by HTTP Basic.
std::string basic_credentials(const std::string& client_id, const std::string& client_secret);

// Why a sign-in ended without a user. The reason goes to the log only.
struct SignInRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The provider could not be reached or answered nonsense: nobody can sign in
// until it is back.
struct ProviderUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The authorization-code flow with PKCE against one OpenID provider: its
// discovery document and keys are fetched when first needed and cached for
// an hour; the keys are fetched again when a token names a key id they do
// not hold (at most once every kKeyRefreshGap).
class OidcClient {
 public:
  static constexpr std::chrono::hours kCacheLifetime{1};
  static constexpr std::chrono::seconds kKeyRefreshGap{10};

  // The settings' return address must be complete (not the empty default).
  // Sign-ins under way are kept in `store`.
  OidcClient(OidcSettings settings, Store& store, Fetcher fetcher = default_fetcher(),
             std::chrono::milliseconds key_refresh_gap = kKeyRefreshGap);

  const OidcSettings& settings() const { return settings_; }

  struct Started {
    std::string address;      // the provider's authorization address
    std::string browser_key;  // the binding cookie's value for the starting browser
  };
  // A new sign-in that returns to `redirect` (already checked by the caller).
  // Throws ProviderUnavailable.
  Started start(const std::string& redirect);

  // The sign-in the state names, or nullopt when the state is unknown, used
  // or expired, or `browser_key` is not the starting browser's (the return
  // target is then unknown too).
  std::optional<PendingSignIn> take(const std::string& state, const std::string& browser_key);
  // Exchanges the code and verifies the ID token. Throws SignInRefused or
  // ProviderUnavailable.
  Identity finish(const PendingSignIn& pending, const std::string& code);

  static Fetcher default_fetcher();

 private:
  struct Metadata {
    std::string authorization_endpoint;
    std::string token_endpoint;
    std::string jwks_uri;
    bool secret_in_body = false;  // client_secret_post instead of HTTP Basic
  };
  Metadata metadata();
  // The keys with this id (and algorithm), fetching the keys again when none
  // is known. A provider may publish several under one id (while rotating):
  // each is tried.
  std::vector<nlohmann::json> signing_keys(const std::string& key_id, const std::string& algorithm);
  nlohmann::json fetch_json(const FetchRequest& request, const char* what);

  OidcSettings settings_;
  Fetcher fetcher_;
  std::chrono::milliseconds key_refresh_gap_;
  PendingSignIns pending_;
  std::mutex mutex_;  // guards the caches below
  std::optional<Metadata> metadata_;
  std::chrono::steady_clock::time_point metadata_until_{};
  nlohmann::json keys_ = nlohmann::json::array();
  std::chrono::steady_clock::time_point keys_until_{};
  std::chrono::steady_clock::time_point keys_fetched_{};
};

}  // namespace tallyhold::oidc
