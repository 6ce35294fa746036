#include "auth/discord/discord_client.hpp"
#include "auth/form_origin.hpp"
#include "auth/oidc/browser_binding.hpp"
#include "auth/oidc/oidc_client.hpp"
#include "auth/redirect_policy.hpp"
#include "auth/sessions.hpp"
#include "auth/sign_in_page.hpp"
#include "domain/text.hpp"
#include "handlers/handlers.hpp"
#include "http/access_log.hpp"
#include "http/api_error.hpp"
#include "http/body.hpp"
#include "http/reply.hpp"
#include "ops/metrics.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {

std::string checked_redirect(const Config& config, const std::string& target) {
  if (target.empty()) throw bad_field("redirect", "is required");
  if (!redirect_allowed(config.page_origins(), target)) {
    throw bad_field("redirect", "is not an allowed sign-in return address");
  }
  return target;
}

bool plausible_email(const std::string& email) {
  auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string::npos && email.size() <= 254 &&
         email.find_first_of(std::string_view(" \t\r\n<>\"\0", 8)) == std::string::npos &&
         !text::first_name_breaker(email);
}

// The binding cookie carries Secure whenever the browser reaches us over TLS.
bool secure_cookies(const OutsideCall& call, const std::string& redirect_uri) {
  return call.config.tls() || text::lower(redirect_uri).starts_with("https:");
}

constexpr auto kSignInLifetime =
    std::chrono::duration_cast<std::chrono::seconds>(oidc::PendingSignIns::kLifetime);

// The start's answer: off to the provider, bound to this browser.
void send_to_provider(OutsideCall& call, Response& res, const oidc::OidcClient::Started& started,
                      const std::string& redirect_uri, std::string_view return_path,
                      std::string_view provider) {
  if (call.metrics) call.metrics->count_sign_in(provider, "started");
  send_redirect(res, started.address);
  res.set_header("Set-Cookie",
                 oidc::binding_cookie(started.browser_key, kSignInLifetime,
                                      secure_cookies(call, redirect_uri), return_path));
  res.set_header("Cache-Control", "no-store");
}

// The state is unknown, spent or expired, or came back to another browser:
// the target is unknown too, so the answer is a page of our own.
void send_sign_in_not_completed(Response& res) {
  send_html(res, 400,
            sign_in_problem_page("This sign-in link has expired, was already used or was "
                                 "opened in another browser. Start the sign-in again from "
                                 "Tallyhold."));
}

// The end both providers share: the user of a vouched-for e-mail address is
// found or created, and the target gets a token.
void sign_in_user(OutsideCall& call, Response& res, std::string_view provider,
                  const std::string& redirect, const std::string& email,
                  const std::string& display_name) {
  // The provider vouches for the address, not for what it holds: an address
  // that would display differently from what it is signs nobody in.
  if (!plausible_email(email)) {
    log_error("sign-in refused: the provider's e-mail address is not plain text");
    send_redirect(res, redirect_with_error(redirect, "sign_in_refused"));
    return;
  }
  std::string token;
  call.store.transaction([&](Repository& repo) {
    // A display name with control or direction characters is left out, as
    // an over-long one is: the member then shows by e-mail.
    std::optional<std::string> name;
    if (!display_name.empty() && text::length(display_name) <= 100 &&
        !text::first_name_breaker(display_name)) {
      name = display_name;
    }
    Id user_id;
    if (auto user = repo.find_user_by_email(email)) {
      user_id = user->id;
    } else {
      user_id = repo.create_user(email, name);
    }
    token = sessions::start(repo, user_id);
  });
  if (call.metrics) call.metrics->count_sign_in(provider, "finished");
  send_redirect(res, redirect_with_token(redirect, token));
}

}  // namespace

void sign_in_start(OutsideCall& call, Response& res) {
  std::string target = checked_redirect(call.config, call.request.get_param_value("redirect"));
  if (call.oidc) {
    try {
      send_to_provider(call, res, call.oidc->start(target), call.oidc->settings().redirect_uri,
                       kOidcCallbackPath, "google");
    } catch (const oidc::ProviderUnavailable& error) {
      log_error(std::string("sign-in: ") + error.what());
      throw ApiError(502, "the sign-in provider cannot be reached; try again later");
    }
    return;
  }
  if (!call.config.dev_signin) {
    throw ApiError(503, "Google sign-in is not configured on this service");
  }
  send_html(res, 200, dev_sign_in_page(target));
}

// Public: which sign-in buttons the interface shows. The development sign-in
// stands in for Google. Clients also use this reply to recognise a service.
void sign_in_providers(Call& call, Response& res) {
  json providers = json::array();
  if (call.config.oidc || call.config.dev_signin) providers.push_back("google");
  if (call.config.discord) providers.push_back("discord");
  send_json(res, 200, json{{"providers", providers}});
}

void sign_in_return(OutsideCall& call, Response& res) {
  res.set_header("Cache-Control", "no-store");
  if (!call.oidc) throw ApiError(404, "not found");
  if (call.metrics) call.metrics->count_sign_in("google", "returned");
  const Request& request = call.request;
  // A return from a browser that did not start the sign-in (login CSRF) is
  // refused like an unknown state; the cookie goes either way.
  res.set_header("Set-Cookie",
                 oidc::clearing_cookie(secure_cookies(call, call.oidc->settings().redirect_uri)));
  auto pending =
      call.oidc->take(request.get_param_value("state"),
                      oidc::cookie_value(request.get_header_value("Cookie"), oidc::kBindingCookie));
  if (!pending) {
    send_sign_in_not_completed(res);
    return;
  }
  // From here on the target is known: every refusal returns there without a token.
  if (request.has_param("error")) {
    log_error("sign-in refused by the provider");
    send_redirect(res, redirect_with_error(pending->redirect, "access_denied"));
    return;
  }
  // RFC 9207: a provider that names itself on the return must be ours.
  if (request.has_param("iss") && request.get_param_value("iss") != call.oidc->settings().issuer) {
    log_error("sign-in refused: the return names another issuer");
    send_redirect(res, redirect_with_error(pending->redirect, "sign_in_refused"));
    return;
  }
  oidc::Identity identity;
  try {
    identity = call.oidc->finish(*pending, request.get_param_value("code"));
  } catch (const oidc::SignInRefused& error) {
    log_error(std::string("sign-in refused: ") + error.what());
    send_redirect(res, redirect_with_error(pending->redirect, "sign_in_refused"));
    return;
  } catch (const oidc::ProviderUnavailable& error) {
    log_error(std::string("sign-in: ") + error.what());
    send_redirect(res, redirect_with_error(pending->redirect, "provider_unavailable"));
    return;
  }
  sign_in_user(call, res, "google", pending->redirect, identity.email, identity.name);
}

void discord_sign_in_start(OutsideCall& call, Response& res) {
  if (!call.discord) throw ApiError(404, "not found");
  std::string target = checked_redirect(call.config, call.request.get_param_value("redirect"));
  send_to_provider(call, res, call.discord->start(target), call.discord->settings().redirect_uri,
                   kDiscordCallbackPath, "discord");
}

void discord_sign_in_return(OutsideCall& call, Response& res) {
  res.set_header("Cache-Control", "no-store");
  if (!call.discord) throw ApiError(404, "not found");
  if (call.metrics) call.metrics->count_sign_in("discord", "returned");
  const Request& request = call.request;
  const std::string& redirect_uri = call.discord->settings().redirect_uri;
  res.set_header("Set-Cookie",
                 oidc::clearing_cookie(secure_cookies(call, redirect_uri), kDiscordCallbackPath));
  auto pending = call.discord->take(
      request.get_param_value("state"),
      oidc::cookie_value(request.get_header_value("Cookie"), oidc::kBindingCookie));
  if (!pending) {
    send_sign_in_not_completed(res);
    return;
  }
  if (request.has_param("error")) {
    log_error("Discord sign-in refused by the provider");
    send_redirect(res, redirect_with_error(pending->redirect, "access_denied"));
    return;
  }
  discord::DiscordUser user;
  try {
    user = call.discord->finish(*pending, request.get_param_value("code"));
  } catch (const oidc::SignInRefused& error) {
    log_error(std::string("Discord sign-in refused: ") + error.what());
    send_redirect(res, redirect_with_error(pending->redirect, "sign_in_refused"));
    return;
  } catch (const oidc::ProviderUnavailable& error) {
    log_error(std::string("Discord sign-in: ") + error.what());
    send_redirect(res, redirect_with_error(pending->redirect, "provider_unavailable"));
    return;
  }
  sign_in_user(call, res, "discord", pending->redirect, user.email, user.name);
}

void dev_sign_in(Call& call, Response& res) {
  // The settings never hold both; OpenID users must not be signed in by e-mail alone.
  if (!call.config.dev_signin || call.config.oidc) throw ApiError(404, "not found");
  const auto& request = call.request;
  if (!posted_from_own_page(call.config.page_origins(), request.get_header_value("Origin"),
                            request.get_header_value("Referer"))) {
    throw forbidden("the sign-in form was sent from another site");
  }
  if (!has_media_type(call.request, "application/x-www-form-urlencoded")) {
    throw ApiError(415, "the sign-in form must be form-encoded");
  }
  Params form = form_fields(call.request);
  auto field = [&](const char* name) {
    auto found = form.find(name);
    return found == form.end() ? std::string() : text::trim(found->second);
  };
  std::string target = checked_redirect(call.config, field("redirect"));
  std::string email = field("email");
  std::string name = field("name");
  if (!plausible_email(email)) {
    send_html(res, 400, dev_sign_in_page(target, "Enter a valid e-mail address."));
    return;
  }
  if (text::length(name) > 100) {
    send_html(res, 400, dev_sign_in_page(target, "The name is too long."));
    return;
  }
  if (name.find('\0') != std::string::npos) {
    send_html(res, 400, dev_sign_in_page(target, "The name cannot hold the character U+0000."));
    return;
  }
  if (text::first_name_breaker(name)) {
    send_html(res, 400,
              dev_sign_in_page(target,
                               "The name must be one line of plain text, without "
                               "control or text-direction characters."));
    return;
  }
  Id user_id;
  if (auto user = call.repo.find_user_by_email(email)) {
    user_id = user->id;
    if (!name.empty() && user->display_name != name) call.repo.set_user_name(user_id, name);
  } else {
    user_id = call.repo.create_user(email, name.empty() ? std::nullopt : std::optional(name));
  }
  send_redirect(res, redirect_with_token(target, sessions::start(call.repo, user_id)));
}

void me(Call& call, Response& res) {
  json memberships = json::array();
  for (const auto& membership : call.repo.memberships_of_user(call.caller().id)) {
    memberships.push_back(membership_json(membership));
  }
  send_json(res, 200, {{"user", user_json(call.caller())}, {"memberships", memberships}});
}

}  // namespace tallyhold::handlers
