#pragma once
#include <optional>
#include <string>

#include "auth/discord/settings.hpp"
#include "auth/oidc/oidc_client.hpp"

namespace tallyhold::discord {

// What Discord vouches for: a verified e-mail address and a name to show.
struct DiscordUser {
  std::string email;
  std::string name;  // global_name, else username; may be empty
};

// Discord's OAuth2 authorization-code flow with PKCE (S256) and the scopes
// "identify email": after the code exchange the user is read from the
// current-user endpoint. Sign-ins under way are kept like the OpenID ones.
class DiscordClient {
 public:
  // The settings' return address must be complete (not the empty default).
  // Sign-ins under way are kept in `store`.
  DiscordClient(DiscordSettings settings, Store& store,
                oidc::Fetcher fetcher = oidc::OidcClient::default_fetcher());

  const DiscordSettings& settings() const { return settings_; }

  // A new sign-in that returns to `redirect` (already checked by the caller).
  // Needs no request to Discord.
  oidc::OidcClient::Started start(const std::string& redirect);
  // As OidcClient::take.
  std::optional<oidc::PendingSignIn> take(const std::string& state, const std::string& browser_key);
  // Exchanges the code and reads the user. Throws oidc::SignInRefused or
  // oidc::ProviderUnavailable.
  DiscordUser finish(const oidc::PendingSignIn& pending, const std::string& code);

  std::string authorize_endpoint() const { return settings_.base + "/oauth2/authorize"; }
  std::string token_endpoint() const { return settings_.base + "/api/oauth2/token"; }
  std::string user_endpoint() const { return settings_.base + "/api/users/@me"; }

 private:
  FetchReply send(const FetchRequest& request, const char* what);

  DiscordSettings settings_;
  oidc::Fetcher fetcher_;
  oidc::PendingSignIns pending_;
};

}  // namespace tallyhold::discord
