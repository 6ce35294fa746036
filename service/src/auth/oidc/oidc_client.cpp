/*
 * Carries a user's sign-in through three steps: start stores a pending sign-in and builds the
 * provider's authorization address, take redeems the state the browser brings back, and finish
 * trades the code for an ID token and verifies it. take must come before finish, which needs the
 * verifier and nonce hash it returns. Discovery data and keys are cached under mutex_, which is
 * not held during a request, so a slow provider does not hold up callers served from the cache.
 */
#include "auth/oidc/oidc_client.hpp"

#include <algorithm>

#include "auth/oidc/json_text.hpp"
#include "auth/oidc/url.hpp"
#include "auth/tokens.hpp"

namespace tallyhold::oidc {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// An endpoint must be https, or http on a loopback host like a test issuer.
bool usable_endpoint(const std::string& address) {
  // A missing endpoint arrives here as "", which does not parse, so it is refused as well.
  auto url = parse_url(address);
  return url && (url->scheme == "https" || loopback_host(url->host));
}

FetchRequest get(std::string url) {
  FetchRequest request;
  request.url = std::move(url);
  return request;
}

// Standard base64 with padding, as HTTP Basic wants it.
std::string base64(const std::string& text) {
  // The two alphabets differ in two characters, swapped here. Then '=' is added until the length
  // is a multiple of 4: 6 characters get two.
  std::string out = tokens::base64url(std::vector<unsigned char>(text.begin(), text.end()));
  std::replace(out.begin(), out.end(), '-', '+');
  std::replace(out.begin(), out.end(), '_', '/');
  while (out.size() % 4) out += '=';
  return out;
}

}  // namespace

std::string basic_credentials(const std::string& client_id, const std::string& client_secret) {
  // RFC 6749 2.3.1: both parts form-encoded before Basic.
  return "Basic " + base64(url_encode(client_id) + ":" + url_encode(client_secret));
}

OidcClient::OidcClient(OidcSettings settings, Store& store, Fetcher fetcher,
                       std::chrono::milliseconds key_refresh_gap)
    : settings_(std::move(settings)),
      fetcher_(std::move(fetcher)),
      key_refresh_gap_(key_refresh_gap),
      pending_(store, "google") {}

Fetcher OidcClient::default_fetcher() {
  return [](const FetchRequest& request) { return fetch(request); };
}

// `what` opens the message of each failure, so the log tells which request went wrong.
json OidcClient::fetch_json(const FetchRequest& request, const char* what) {
  FetchReply reply;
  try {
    reply = fetcher_(request);
  } catch (const FetchError& error) {
    throw ProviderUnavailable(std::string(what) + ": " + error.what());
  }
  if (reply.status != 200) {
    throw ProviderUnavailable(std::string(what) + ": status " + std::to_string(reply.status));
  }
  json body = json::parse(reply.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    throw ProviderUnavailable(std::string(what) + ": not a JSON object");
  }
  return body;
}

// Returns a copy, which stays valid when another thread renews the cache. A document that fails a
// check throws before the cache is written, so the next call fetches again.
OidcClient::Metadata OidcClient::metadata() {
  {
    std::lock_guard lock(mutex_);
    if (metadata_ && Clock::now() < metadata_until_) return *metadata_;
  }
  json document =
      fetch_json(get(settings_.issuer + "/.well-known/openid-configuration"), "provider discovery");
  // The document must speak for the issuer we were told to trust.
  if (text_member(document, "issuer") != settings_.issuer) {
    throw ProviderUnavailable("provider discovery: the document names another issuer");
  }
  Metadata found{text_member(document, "authorization_endpoint"),
                 text_member(document, "token_endpoint"), text_member(document, "jwks_uri")};
  for (const auto* address :
       {&found.authorization_endpoint, &found.token_endpoint, &found.jwks_uri}) {
    if (!usable_endpoint(*address)) {
      throw ProviderUnavailable("provider discovery: an endpoint is missing or not https");
    }
  }
  // The secret goes in the body only when the list names client_secret_post and not
  // client_secret_basic. With both, neither or no list, HTTP Basic stays.
  if (auto methods = document.find("token_endpoint_auth_methods_supported");
      methods != document.end() && methods->is_array()) {
    bool basic =
        std::find(methods->begin(), methods->end(), "client_secret_basic") != methods->end();
    bool post = std::find(methods->begin(), methods->end(), "client_secret_post") != methods->end();
    found.secret_in_body = !basic && post;
  }
  // A document without this list passes; only a list that leaves out S256 is refused.
  if (auto methods = document.find("code_challenge_methods_supported");
      methods != document.end() && methods->is_array() &&
      std::find(methods->begin(), methods->end(), "S256") == methods->end()) {
    throw ProviderUnavailable("provider discovery: the provider does not offer PKCE S256");
  }
  std::lock_guard lock(mutex_);
  metadata_ = found;
  metadata_until_ = Clock::now() + kCacheLifetime;
  return found;
}

std::vector<json> OidcClient::signing_keys(const std::string& key_id,
                                           const std::string& algorithm) {
  // A key without "alg" can still fit, but its type must match: RSA for RS256, EC for ES256. Keys
  // are copied out, so the result outlives the lock.
  auto pick = [&](const json& keys) {
    std::vector<json> fitting;
    for (const auto& key : keys) {
      if (!key.is_object()) continue;
      std::string id = text_member(key, "kid");
      std::string key_algorithm = text_member(key, "alg");
      std::string type = text_member(key, "kty");
      bool type_fits =
          (algorithm == "RS256" && type == "RSA") || (algorithm == "ES256" && type == "EC");
      if (!type_fits || (!key_algorithm.empty() && key_algorithm != algorithm)) continue;
      if (key_id.empty() || id == key_id) fitting.push_back(key);
    }
    // Without a key id the choice must be unambiguous.
    if (key_id.empty() && fitting.size() != 1) fitting.clear();
    return fitting;
  };
  // metadata() locks mutex_ itself, so it must be called before the locks below: one thread cannot
  // take a std::mutex twice.
  std::string jwks_uri = metadata().jwks_uri;
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    // With the default gap of 10 s, an unknown key id 4 s after a fetch gives an empty list at
    // once, while one 12 s after it causes a new fetch.
    if (now < keys_until_) {
      if (auto keys = pick(keys_); !keys.empty()) return keys;
      // An unknown key id: the provider may have rotated its keys.
      if (now - keys_fetched_ < key_refresh_gap_) return {};
    }
  }
  json document = fetch_json(get(jwks_uri), "provider keys");
  auto keys = document.find("keys");
  if (keys == document.end() || !keys->is_array()) {
    throw ProviderUnavailable("provider keys: no key list");
  }
  std::lock_guard lock(mutex_);
  // The new list replaces the old one whole, so a key the provider has withdrawn stops being
  // accepted.
  keys_ = *keys;
  keys_fetched_ = Clock::now();
  keys_until_ = keys_fetched_ + kCacheLifetime;
  return pick(keys_);
}

// metadata() comes first so that a failed discovery leaves no pending sign-in in the store.
OidcClient::Started OidcClient::start(const std::string& redirect) {
  Metadata provider = metadata();
  NewSignIn sign_in = pending_.begin(redirect, PendingSignIns::Clock::now());
  std::string address = provider.authorization_endpoint;
  // The endpoint may carry a query of its own; the parameters are then joined on with '&'. The
  // scope goes out as "openid%20email%20profile".
  address += address.find('?') == std::string::npos ? '?' : '&';
  address += "response_type=code&client_id=" + url_encode(settings_.client_id) +
             "&redirect_uri=" + url_encode(settings_.redirect_uri) +
             "&scope=" + url_encode("openid email profile") + "&state=" + sign_in.state +
             "&nonce=" + sign_in.nonce + "&code_challenge=" + sign_in.code_challenge +
             "&code_challenge_method=S256";
  return {address, sign_in.browser_key};
}

std::optional<PendingSignIn> OidcClient::take(const std::string& state,
                                              const std::string& browser_key) {
  if (state.empty()) return std::nullopt;
  return pending_.take(state, browser_key, PendingSignIns::Clock::now());
}

// The order matters: the header must be accepted before its algorithm picks the keys, and the
// claims count only once a key has confirmed the signature.
Identity OidcClient::finish(const PendingSignIn& pending, const std::string& code) {
  if (code.empty()) throw SignInRefused("the provider sent no code");
  Metadata provider = metadata();
  FetchRequest exchange = get(provider.token_endpoint);
  exchange.method = "POST";
  exchange.content_type = "application/x-www-form-urlencoded";
  exchange.body = "grant_type=authorization_code&code=" + url_encode(code) +
                  "&redirect_uri=" + url_encode(settings_.redirect_uri) +
                  "&code_verifier=" + url_encode(pending.code_verifier);
  if (provider.secret_in_body) {
    exchange.body += "&client_id=" + url_encode(settings_.client_id) +
                     "&client_secret=" + url_encode(settings_.client_secret);
  } else {
    exchange.headers.emplace_back("Authorization",
                                  basic_credentials(settings_.client_id, settings_.client_secret));
  }
  FetchReply reply;
  try {
    reply = fetcher_(exchange);
  } catch (const FetchError& error) {
    throw ProviderUnavailable(std::string("code exchange: ") + error.what());
  }
  // Parsed before the status is looked at, so that the provider's error code can join the reason,
  // as in "the provider refused the code (400 invalid_grant)".
  json body = json::parse(reply.body, nullptr, false);
  if (reply.status != 200) {
    std::string error = body.is_object() ? text_member(body, "error") : std::string();
    throw SignInRefused("the provider refused the code (" + std::to_string(reply.status) +
                        (error.empty() ? "" : " " + error) + ")");
  }
  std::string id_token = body.is_object() ? text_member(body, "id_token") : std::string();
  if (id_token.empty()) throw SignInRefused("the provider sent no ID token");

  auto token = parse_signed_token(id_token);
  if (!token) throw SignInRefused("the ID token is malformed");
  if (auto refusal = header_refusal(token->header); !refusal.empty()) throw SignInRefused(refusal);
  auto keys = signing_keys(token->key_id(), token->algorithm());
  if (keys.empty()) throw SignInRefused("the ID token names a key the provider does not publish");
  if (std::none_of(keys.begin(), keys.end(),
                   [&](const json& key) { return signature_valid(*token, key); })) {
    throw SignInRefused("the ID token's signature is wrong");
  }

  // exp and iat are wall-clock times, so system_clock is used here and not the steady Clock of the
  // caches. skew keeps its default of 60 s.
  ClaimRules rules{settings_.issuer, settings_.client_id, pending.nonce_hash,
                   std::chrono::system_clock::now()};
  ClaimsOutcome outcome = check_claims(token->claims, rules);
  if (!outcome.identity) throw SignInRefused(outcome.refusal);
  return *outcome.identity;
}

}  // namespace tallyhold::oidc
