/*
 * Runs the Discord sign-in in three steps: start builds the authorize address from a new pending
 * sign-in, take hands that sign-in back for the returned state and browser key, and finish trades
 * the code for an access token and reads the user with it. The PKCE verifier travels inside the
 * pending sign-in, so finish needs the one that take returned. Both requests go through send,
 * which separates an unreachable or overloaded provider from a refusal.
 */
#include "auth/discord/discord_client.hpp"

#include <nlohmann/json.hpp>

#include "auth/oidc/json_text.hpp"
#include "auth/oidc/url.hpp"

namespace tallyhold::discord {

using oidc::text_member;

using nlohmann::json;

namespace {

// A 400 with {"error":"invalid_grant"} gives "400 invalid_grant"; a body that is not an object
// gives just "400".
std::string status_text(const FetchReply& reply, const json& body) {
  std::string error = body.is_object() ? text_member(body, "error") : std::string();
  return std::to_string(reply.status) + (error.empty() ? "" : " " + error);
}

}  // namespace

DiscordClient::DiscordClient(DiscordSettings settings, Store& store, oidc::Fetcher fetcher)
    : settings_(std::move(settings)), fetcher_(std::move(fetcher)), pending_(store, "discord") {}

oidc::OidcClient::Started DiscordClient::start(const std::string& redirect) {
  // The nonce the pending sign-in also makes is not sent: Discord has no ID token.
  oidc::NewSignIn sign_in = pending_.begin(redirect, oidc::PendingSignIns::Clock::now());
  // state and code_challenge go in without url_encode, so PendingSignIns must make them from
  // characters that need no escaping.
  std::string address = authorize_endpoint() +
                        "?response_type=code&client_id=" + url_encode(settings_.client_id) +
                        "&redirect_uri=" + url_encode(settings_.redirect_uri) +
                        "&scope=" + url_encode("identify email") + "&state=" + sign_in.state +
                        "&code_challenge=" + sign_in.code_challenge + "&code_challenge_method=S256";
  // The browser key is returned beside the address, not in it; take asks for it again together
  // with the state.
  return {address, sign_in.browser_key};
}

std::optional<oidc::PendingSignIn> DiscordClient::take(const std::string& state,
                                                       const std::string& browser_key) {
  if (state.empty()) return std::nullopt;
  return pending_.take(state, browser_key, oidc::PendingSignIns::Clock::now());
}

// `what` names the step in the message, as in "code exchange: status 503". Other statuses, 4xx
// included, go back to finish, which words the refusal.
FetchReply DiscordClient::send(const FetchRequest& request, const char* what) {
  try {
    FetchReply reply = fetcher_(request);
    // A server error or a rate limit is Discord's trouble, not a verdict on this sign-in.
    if (reply.status >= 500 || reply.status == 429) {
      throw oidc::ProviderUnavailable(std::string(what) + ": status " +
                                      std::to_string(reply.status));
    }
    return reply;
  } catch (const FetchError& error) {
    throw oidc::ProviderUnavailable(std::string(what) + ": " + error.what());
  }
}

DiscordUser DiscordClient::finish(const oidc::PendingSignIn& pending, const std::string& code) {
  if (code.empty()) throw oidc::SignInRefused("the provider sent no code");
  FetchRequest exchange;
  exchange.method = "POST";
  exchange.url = token_endpoint();
  exchange.content_type = "application/x-www-form-urlencoded";
  // OAuth requires the same redirect_uri here as in the authorize request, so both are taken from
  // settings_.
  exchange.body = "grant_type=authorization_code&code=" + url_encode(code) +
                  "&redirect_uri=" + url_encode(settings_.redirect_uri) +
                  "&code_verifier=" + url_encode(pending.code_verifier);
  exchange.headers.emplace_back(
      "Authorization", oidc::basic_credentials(settings_.client_id, settings_.client_secret));
  FetchReply reply = send(exchange, "code exchange");
  // With exceptions off, a malformed body becomes a discarded value that is no object. Parsing
  // comes before the status check so that the refusal can quote the error.
  json body = json::parse(reply.body, nullptr, false);
  if (reply.status != 200) {
    throw oidc::SignInRefused("the provider refused the code (" + status_text(reply, body) + ")");
  }
  std::string access_token = body.is_object() ? text_member(body, "access_token") : std::string();
  if (access_token.empty()) throw oidc::SignInRefused("the provider sent no access token");

  FetchRequest lookup;
  lookup.url = user_endpoint();
  lookup.headers.emplace_back("Authorization", "Bearer " + access_token);
  reply = send(lookup, "current user");
  json user = json::parse(reply.body, nullptr, false);
  if (reply.status != 200) {
    throw oidc::SignInRefused("the provider refused the user request (" + status_text(reply, user) +
                              ")");
  }
  if (!user.is_object()) throw oidc::ProviderUnavailable("current user: not a JSON object");
  std::string email = text_member(user, "email");
  if (email.empty()) throw oidc::SignInRefused("the Discord account has no e-mail address");
  auto verified = user.find("verified");
  // The type is tested before get<bool>, which throws on anything but a boolean. A missing flag
  // counts as not verified.
  if (verified == user.end() || !verified->is_boolean() || !verified->get<bool>()) {
    throw oidc::SignInRefused("the Discord account's e-mail address is not verified");
  }
  std::string name = text_member(user, "global_name");
  if (name.empty()) name = text_member(user, "username");
  return {email, name};
}

}  // namespace tallyhold::discord
