#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "auth/discord/discord_client.hpp"
#include "auth/oidc/pending_sign_ins.hpp"
#include "auth/tokens.hpp"
#include "service_harness.hpp"
#include "test_database.hpp"

namespace tallyhold::testing {
namespace {

// The value of one query pair of an address, percent-decoded.
std::string query_value(const std::string& address, const std::string& name) {
  auto query = address.find('?');
  if (query == std::string::npos) return {};
  std::string rest = "&" + address.substr(query + 1);
  auto at = rest.find("&" + name + "=");
  if (at == std::string::npos) return {};
  at += name.size() + 2;
  return httplib::detail::decode_url(rest.substr(at, rest.find('&', at) - at), true);
}

DiscordSettings settings() {
  return {"https://discord.test", "1234 app", "se:cret",
          "https://clan.example/api/v1/auth/discord/callback"};
}

// Discord as the client sees it through the network stand-in.
struct FakeDiscord {
  FetchReply token_reply{200, "application/json",
                         json{{"access_token", "acc-ess"}, {"token_type", "Bearer"}}.dump()};
  json user = {{"id", "80351110224678912"},
               {"username", "nelly"},
               {"global_name", "Nelly of Brask"},
               {"email", "nelly@clan.example"},
               {"verified", true}};
  std::optional<FetchReply> user_reply;  // instead of `user`
  bool unreachable = false;
  std::vector<FetchRequest> requests;

  oidc::Fetcher fetcher() {
    return [this](const FetchRequest& request) -> FetchReply {
      requests.push_back(request);
      if (unreachable) throw FetchError("connection refused");
      if (request.url == "https://discord.test/api/oauth2/token") return token_reply;
      if (request.url == "https://discord.test/api/users/@me") {
        return user_reply ? *user_reply : FetchReply{200, "application/json", user.dump()};
      }
      throw FetchError("unexpected address");
    };
  }
};

TEST(DiscordClient, StartsWithPkceAndTheIdentifyEmailScopesWithoutAskingDiscord) {
  TestStore store;
  FakeDiscord discord;
  discord::DiscordClient client(settings(), *store, discord.fetcher());
  auto started = client.start("https://clan.example/auth/callback");
  EXPECT_TRUE(discord.requests.empty());
  EXPECT_TRUE(started.address.starts_with(
      "https://discord.test/oauth2/authorize?response_type=code&client_id=1234%20app&"
      "redirect_uri=https%3A%2F%2Fclan.example%2Fapi%2Fv1%2Fauth%2Fdiscord%2Fcallback&"
      "scope=identify%20email&state="))
      << started.address;
  EXPECT_EQ(query_value(started.address, "code_challenge_method"), "S256");
  EXPECT_EQ(query_value(started.address, "code_challenge").size(), 43u);
  EXPECT_EQ(query_value(started.address, "nonce"), "");  // Discord has no ID token
  EXPECT_EQ(started.address.find(started.browser_key), std::string::npos);
  // The state is single use and belongs to the starting browser.
  std::string state = query_value(started.address, "state");
  EXPECT_FALSE(client.take(state, "another browser"));
  EXPECT_FALSE(client.take(state, started.browser_key));
}

TEST(DiscordClient, ExchangesTheCodeWithTheVerifierThenReadsTheCurrentUser) {
  TestStore store;
  FakeDiscord discord;
  discord::DiscordClient client(settings(), *store, discord.fetcher());
  auto started = client.start("https://clan.example/auth/callback");
  auto pending = client.take(query_value(started.address, "state"), started.browser_key);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->redirect, "https://clan.example/auth/callback");
  auto user = client.finish(*pending, "the code");
  EXPECT_EQ(user.email, "nelly@clan.example");
  EXPECT_EQ(user.name, "Nelly of Brask");

  ASSERT_EQ(discord.requests.size(), 2u);
  const FetchRequest& exchange = discord.requests[0];
  EXPECT_EQ(exchange.method, "POST");
  EXPECT_EQ(exchange.content_type, "application/x-www-form-urlencoded");
  EXPECT_TRUE(exchange.body.starts_with(
      "grant_type=authorization_code&code=the%20code&redirect_uri=https%3A%2F%2Fclan.example%"
      "2Fapi%2Fv1%2Fauth%2Fdiscord%2Fcallback&code_verifier="))
      << exchange.body;
  std::string verifier = query_value("?" + exchange.body, "code_verifier");
  EXPECT_EQ(oidc::s256_challenge(verifier), query_value(started.address, "code_challenge"));
  // base64("1234%20app:se%3Acret")
  EXPECT_EQ(exchange.headers, (std::vector<std::pair<std::string, std::string>>{
                                  {"Authorization", "Basic MTIzNCUyMGFwcDpzZSUzQWNyZXQ="}}));
  const FetchRequest& lookup = discord.requests[1];
  EXPECT_EQ(lookup.method, "GET");
  EXPECT_EQ(
      lookup.headers,
      (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer acc-ess"}}));
}

TEST(DiscordClient, RefusesWhatIsNotAVerifiedAccountAndTellsOutagesApart) {
  TestStore store;
  struct Case {
    const char* name;
    std::function<void(FakeDiscord&)> change;
    std::string outcome;  // "accepted", "refused" or "unavailable"
  };
  const std::vector<Case> cases = {
      {"a verified account", [](FakeDiscord&) {}, "accepted"},
      {"an unverified e-mail address", [](FakeDiscord& d) { d.user["verified"] = false; },
       "refused"},
      {"no verified flag", [](FakeDiscord& d) { d.user.erase("verified"); }, "refused"},
      {"the flag as text", [](FakeDiscord& d) { d.user["verified"] = "true"; }, "refused"},
      {"no e-mail address", [](FakeDiscord& d) { d.user.erase("email"); }, "refused"},
      {"a null e-mail address", [](FakeDiscord& d) { d.user["email"] = nullptr; }, "refused"},
      {"an empty e-mail address", [](FakeDiscord& d) { d.user["email"] = ""; }, "refused"},
      {"the code refused",
       [](FakeDiscord& d) {
         d.token_reply = {400, "application/json", R"({"error":"invalid_grant"})"};
       },
       "refused"},
      {"no access token",
       [](FakeDiscord& d) {
         d.token_reply = {200, "application/json", R"({"scope":"x"})"};
       },
       "refused"},
      {"the token endpoint failing",
       [](FakeDiscord& d) {
         d.token_reply = {502, "text/html", "<h1>Bad gateway</h1>"};
       },
       "unavailable"},
      {"the token endpoint rate-limiting",
       [](FakeDiscord& d) {
         d.token_reply = {429, "application/json", "{}"};
       },
       "unavailable"},
      {"the access token refused",
       [](FakeDiscord& d) {
         d.user_reply = FetchReply{401, "application/json", "{}"};
       },
       "refused"},
      {"the user endpoint failing",
       [](FakeDiscord& d) {
         d.user_reply = FetchReply{503, "text/plain", "down"};
       },
       "unavailable"},
      {"a user that is not JSON",
       [](FakeDiscord& d) {
         d.user_reply = FetchReply{200, "text/html", "<html>"};
       },
       "unavailable"},
      {"Discord unreachable", [](FakeDiscord& d) { d.unreachable = true; }, "unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDiscord discord;
    c.change(discord);
    discord::DiscordClient client(settings(), *store, discord.fetcher());
    auto started = client.start("https://clan.example/auth/callback");
    auto pending = client.take(query_value(started.address, "state"), started.browser_key);
    ASSERT_TRUE(pending);
    std::string outcome;
    try {
      client.finish(*pending, "the code");
      outcome = "accepted";
    } catch (const oidc::SignInRefused&) {
      outcome = "refused";
    } catch (const oidc::ProviderUnavailable&) {
      outcome = "unavailable";
    }
    EXPECT_EQ(outcome, c.outcome);
  }
  // Without a code nothing is sent.
  FakeDiscord discord;
  discord::DiscordClient client(settings(), *store, discord.fetcher());
  auto started = client.start("x");
  auto pending = client.take(query_value(started.address, "state"), started.browser_key);
  ASSERT_TRUE(pending);
  EXPECT_THROW(client.finish(*pending, ""), oidc::SignInRefused);
  EXPECT_TRUE(discord.requests.empty());
}

TEST(DiscordClient, NamesTheUserByGlobalNameElseUsername) {
  TestStore store;
  struct Case {
    json global_name;
    json username;
    const char* name;
  } cases[] = {
      {"Nelly of Brask", "nelly", "Nelly of Brask"},
      {nullptr, "nelly", "nelly"},
      {"", "nelly", "nelly"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    FakeDiscord discord;
    discord.user["global_name"] = c.global_name;
    discord.user["username"] = c.username;
    discord::DiscordClient client(settings(), *store, discord.fetcher());
    auto started = client.start("x");
    auto pending = client.take(query_value(started.address, "state"), started.browser_key);
    ASSERT_TRUE(pending);
    EXPECT_EQ(client.finish(*pending, "code").name, c.name) << c.global_name << c.username;
  }
}

// A stand-in for Discord on loopback: the authorization is granted by the
// test (`approve`), the token and current-user endpoints answer as Discord
// does, checking the client, the registered return address and PKCE.
class DiscordStandIn {
 public:
  static constexpr const char* kClientId = "1190000000000000001";
  static constexpr const char* kSecret = "discord-secret";

  struct Account {
    std::string email;
    bool verified = true;
    std::string global_name;
    std::string username = "pilot";
  };

  DiscordStandIn() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.Post("/api/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++token_requests_;
      auto refuse = [&](const char* error) {
        res.status = 400;
        res.set_content(json{{"error", error}}.dump(), "application/json");
      };
      if (req.get_header_value("Authorization") != oidc::basic_credentials(kClientId, kSecret)) {
        res.status = 401;
        res.set_content(R"({"error":"invalid_client"})", "application/json");
        return;
      }
      auto grant = grants_.find(req.get_param_value("code"));
      if (grant == grants_.end()) return refuse("invalid_grant");
      Grant found = grant->second;
      grants_.erase(grant);  // a code is good once
      if (req.get_param_value("grant_type") != "authorization_code" ||
          req.get_param_value("redirect_uri") != registered_ ||
          oidc::s256_challenge(req.get_param_value("code_verifier")) != found.challenge) {
        return refuse("invalid_grant");
      }
      std::string access = tokens::new_token();
      sessions_[access] = found.account;
      res.set_content(json{{"access_token", access},
                           {"token_type", "Bearer"},
                           {"expires_in", 604800},
                           {"scope", "identify email"}}
                          .dump(),
                      "application/json");
    });
    server_.Get("/api/users/@me", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      auto header = req.get_header_value("Authorization");
      auto session =
          header.starts_with("Bearer ") ? sessions_.find(header.substr(7)) : sessions_.end();
      if (session == sessions_.end()) {
        res.status = 401;
        res.set_content(R"({"message":"401: Unauthorized","code":0})", "application/json");
        return;
      }
      const Account& account = session->second;
      res.set_content(json{{"id", "80351110224678912"},
                           {"username", account.username},
                           {"global_name", account.global_name.empty() ? json(nullptr)
                                                                       : json(account.global_name)},
                           {"email", account.email},
                           {"verified", account.verified}}
                          .dump(),
                      "application/json");
    });
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~DiscordStandIn() {
    server_.stop();
    thread_.join();
  }
  DiscordStandIn(const DiscordStandIn&) = delete;
  DiscordStandIn& operator=(const DiscordStandIn&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // What the clan's host registered at Discord as the return address.
  void register_redirect(std::string uri) {
    std::lock_guard lock(mutex_);
    registered_ = std::move(uri);
  }
  int token_requests() {
    std::lock_guard lock(mutex_);
    return token_requests_;
  }
  // The user grants the authorization the address asks for: the code it
  // would bring back, or "" when Discord would refuse the request itself.
  std::string approve(const std::string& authorize_address, Account account) {
    std::lock_guard lock(mutex_);
    if (!authorize_address.starts_with(base() + "/oauth2/authorize?") ||
        query_value(authorize_address, "client_id") != kClientId ||
        query_value(authorize_address, "redirect_uri") != registered_ ||
        query_value(authorize_address, "response_type") != "code" ||
        query_value(authorize_address, "scope") != "identify email" ||
        query_value(authorize_address, "code_challenge_method") != "S256") {
      return {};
    }
    std::string code = tokens::new_token();
    grants_[code] = {query_value(authorize_address, "code_challenge"), std::move(account)};
    return code;
  }

 private:
  struct Grant {
    std::string challenge;
    Account account;
  };
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string registered_;
  std::map<std::string, Grant> grants_;
  std::map<std::string, Account> sessions_;
  int token_requests_ = 0;
};

const std::string kTarget = "http://127.0.0.1:5000/callback";

// A service with Discord sign-in against `base` (and nothing else).
ServiceHarness discord_service(const std::string& base) {
  return ServiceHarness([&](Config& config) {
    config.dev_signin = false;
    config.listen_port = 0;
    config.discord = DiscordSettings{base, DiscordStandIn::kClientId, DiscordStandIn::kSecret, ""};
  });
}

struct Started {
  int status = 0;
  std::string address;  // Discord's authorization address
  std::string cookie;   // the Set-Cookie line
  std::string browser_key;
  std::string state() const { return query_value(address, "state"); }
};

Started start_sign_in(ServiceHarness& service, const std::string& target = kTarget) {
  auto reply = service.get("/api/v1/auth/discord?redirect=" + uri_component(target));
  Started started{reply.status, reply.header("Location"), reply.header("Set-Cookie"), {}};
  auto value = started.cookie.find("tallyhold_sign_in=");
  if (value != std::string::npos) {
    value += 18;
    started.browser_key = started.cookie.substr(value, started.cookie.find(';') - value);
  }
  return started;
}

// The browser's return to the service; `browser_key` "" is a browser without the cookie.
Reply come_back(ServiceHarness& service, const std::string& query, const std::string& browser_key) {
  httplib::Headers headers;
  if (!browser_key.empty()) headers.emplace("Cookie", "tallyhold_sign_in=" + browser_key);
  return service.request("GET", "/api/v1/auth/discord/callback?" + query, {}, std::nullopt,
                         "application/json", headers);
}

TEST(DiscordSignIn, SignsInTheVerifiedAddressAndFindsTheSameUserAgain) {
  DiscordStandIn discord;
  ServiceHarness service = discord_service(discord.base());
  const std::string redirect_uri =
      "http://127.0.0.1:" + std::to_string(service.port()) + "/api/v1/auth/discord/callback";
  discord.register_redirect(redirect_uri);

  auto started = start_sign_in(service);
  ASSERT_EQ(started.status, 302);
  EXPECT_EQ(query_value(started.address, "redirect_uri"), redirect_uri);
  EXPECT_EQ(started.cookie, "tallyhold_sign_in=" + started.browser_key +
                                "; Max-Age=600; Path=/api/v1/auth/discord/callback; HttpOnly; "
                                "SameSite=Lax");
  EXPECT_EQ(started.browser_key.size(), 43u);
  std::string code = discord.approve(started.address, {"wren@clan.example", true, "Wren", "wren"});
  ASSERT_FALSE(code.empty());

  auto back = come_back(service, "code=" + code + "&state=" + started.state(), started.browser_key);
  ASSERT_EQ(back.status, 302) << back.raw;
  EXPECT_EQ(back.header("Cache-Control"), "no-store");
  EXPECT_EQ(back.header("Set-Cookie"),
            "tallyhold_sign_in=; Max-Age=0; Path=/api/v1/auth/discord/callback; HttpOnly; "
            "SameSite=Lax");
  std::string location = back.header("Location");
  ASSERT_TRUE(location.starts_with(kTarget + "?token=")) << location;
  std::string token = query_value(location, "token");
  auto me = service.get("/api/v1/me", token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["user"]["email"], "wren@clan.example");
  EXPECT_EQ(me.body["user"]["display_name"], "Wren");

  // The same address again, another name at Discord: the same user.
  auto again = start_sign_in(service);
  code = discord.approve(again.address, {"wren@clan.example", true, "", "wren_the_second"});
  auto second = come_back(service, "code=" + code + "&state=" + again.state(), again.browser_key);
  std::string second_token = query_value(second.header("Location"), "token");
  ASSERT_FALSE(second_token.empty());
  EXPECT_NE(second_token, token);
  EXPECT_EQ(service.get("/api/v1/me", second_token).body["user"]["id"], me.body["user"]["id"]);

  // A new user without a global name is named by the username.
  auto third = start_sign_in(service);
  code = discord.approve(third.address, {"kit@clan.example", true, "", "kit_77"});
  auto reply = come_back(service, "code=" + code + "&state=" + third.state(), third.browser_key);
  auto kit = service.get("/api/v1/me", query_value(reply.header("Location"), "token"));
  EXPECT_EQ(kit.body["user"]["display_name"], "kit_77");
}

TEST(DiscordSignIn, EveryRefusalEndsWithoutAToken) {
  DiscordStandIn discord;
  ServiceHarness service = discord_service(discord.base());
  const std::string redirect_uri =
      "http://127.0.0.1:" + std::to_string(service.port()) + "/api/v1/auth/discord/callback";
  const DiscordStandIn::Account verified{"vera@clan.example", true, "Vera", "vera"};
  struct Case {
    const char* name;
    // Runs the sign-in's return and gives the answer.
    std::function<Reply(const Started&)> come_back;
    int status;
    std::string error;  // the error the target gets; "" for the service's own page
    bool exchanged;     // whether the code reached Discord
  };
  const std::vector<Case> cases = {
      {"a replayed state",
       [&](const Started& s) {
         std::string query = "code=" + discord.approve(s.address, verified) + "&state=" + s.state();
         EXPECT_EQ(come_back(service, query, s.browser_key).status, 302);
         return come_back(service, query, s.browser_key);
       },
       400, "", true},
      {"a foreign browser",
       [&](const Started& s) {
         std::string query = "code=" + discord.approve(s.address, verified) + "&state=" + s.state();
         auto foreign = come_back(service, query, "");
         // The attempt used the sign-in up: its own browser gets nothing either.
         EXPECT_EQ(come_back(service, query, s.browser_key).status, 400);
         return foreign;
       },
       400, "", false},
      {"an unknown state",
       [&](const Started& s) {
         return come_back(service,
                          "code=" + discord.approve(s.address, verified) + "&state=never-issued",
                          s.browser_key);
       },
       400, "", false},
      {"an unverified e-mail address",
       [&](const Started& s) {
         std::string code = discord.approve(s.address, {"una@clan.example", false, "Una"});
         return come_back(service, "code=" + code + "&state=" + s.state(), s.browser_key);
       },
       302, "sign_in_refused", true},
      {"an address that displays otherwise than it reads",
       [&](const Started& s) {
         std::string code =
             discord.approve(s.address, {"ivo\u202eelpmaxe.nalc@clan.example", true, "Ivo"});
         return come_back(service, "code=" + code + "&state=" + s.state(), s.browser_key);
       },
       302, "sign_in_refused", true},
      {"a provider error",
       [&](const Started& s) {
         return come_back(service,
                          "error=access_denied&error_description=The+resource+owner+or+"
                          "authorization+server+denied+the+request&state=" +
                              s.state(),
                          s.browser_key);
       },
       302, "access_denied", false},
      {"a refused code",
       [&](const Started& s) {
         return come_back(service, "code=forged&state=" + s.state(), s.browser_key);
       },
       302, "sign_in_refused", true},
      {"a return address Discord does not have registered",
       [&](const Started& s) {
         std::string code = discord.approve(s.address, verified);
         // The clan's host changed the address at Discord meanwhile.
         discord.register_redirect("https://clan.example/api/v1/auth/discord/callback");
         auto reply = come_back(service, "code=" + code + "&state=" + s.state(), s.browser_key);
         discord.register_redirect(redirect_uri);
         return reply;
       },
       302, "sign_in_refused", true},
  };
  // Vera has an account already, so no case may add a user.
  discord.register_redirect(redirect_uri);
  auto first = start_sign_in(service);
  ASSERT_EQ(
      come_back(service,
                "code=" + discord.approve(first.address, verified) + "&state=" + first.state(),
                first.browser_key)
          .status,
      302);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    discord.register_redirect(redirect_uri);
    auto started = start_sign_in(service);
    ASSERT_EQ(started.status, 302);
    const int before = discord.token_requests();
    std::string users_before = service.query("SELECT count(*) FROM users");
    Reply reply = c.come_back(started);
    EXPECT_EQ(reply.status, c.status) << reply.raw;
    std::string location = reply.header("Location");
    EXPECT_EQ(location.find("token="), std::string::npos) << location;
    if (c.error.empty()) {
      EXPECT_TRUE(location.empty());
      EXPECT_NE(reply.raw.find("Sign-in not completed"), std::string::npos);
    } else {
      EXPECT_TRUE(location.starts_with(kTarget + "?")) << location;
      EXPECT_EQ(query_value(location, "error"), c.error);
    }
    EXPECT_EQ(discord.token_requests() > before, c.exchanged);
    EXPECT_EQ(service.query("SELECT count(*) FROM users"), users_before);
  }

  // Discord's authorization page refuses an address it does not know: nothing comes back.
  discord.register_redirect("https://clan.example/api/v1/auth/discord/callback");
  EXPECT_EQ(discord.approve(start_sign_in(service).address, verified), "");
}

TEST(DiscordSignIn, UnreachableDiscordEndsAtTheTargetAndWrongTargetsAreRefused) {
  // Nothing listens on the discard port. The start needs no request to
  // Discord; the return does.
  ServiceHarness service = discord_service("http://127.0.0.1:9");
  auto started = start_sign_in(service);
  ASSERT_EQ(started.status, 302);
  EXPECT_TRUE(started.address.starts_with("http://127.0.0.1:9/oauth2/authorize?"));
  auto back = come_back(service, "code=c&state=" + started.state(), started.browser_key);
  EXPECT_EQ(back.status, 302);
  EXPECT_EQ(back.header("Location"), kTarget + "?error=provider_unavailable");

  // The return rule is the OpenID one.
  for (const char* target : {"https://evil.example/x", "", "javascript:alert(1)"}) {
    auto refused = start_sign_in(service, target);
    EXPECT_EQ(refused.status, 400) << target;
    EXPECT_TRUE(refused.address.empty());
    EXPECT_TRUE(refused.cookie.empty());
  }

  // Without a Discord client both addresses are unknown.
  ServiceHarness without;
  EXPECT_EQ(without.get("/api/v1/auth/discord?redirect=" + uri_component(kTarget)).status, 404);
  EXPECT_EQ(without.get("/api/v1/auth/discord/callback?state=s&code=c").status, 404);
}

}  // namespace
}  // namespace tallyhold::testing
