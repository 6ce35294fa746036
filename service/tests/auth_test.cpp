/*
 * Drives the sign-in and session endpoints over HTTP, with each test building its own
 * ServiceHarness so that no test depends on another's users or sessions. The basic path posts the
 * development form, takes the token out of the redirect's Location and presents it to /api/v1/me.
 * Many refusal tests also compare snapshot() before and after, so a request that is turned down
 * but still writes would fail them. Session tests reach past the API into the sessions table,
 * where rows are found by the token's hash. The OpenID tests point the service at a port where
 * nothing answers or at a small provider on loopback.
 */
#include <gtest/gtest.h>

#include <regex>

#include "auth/tokens.hpp"
#include "raw_http.hpp"
#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

// Builds a urlencoded body from the given fields. Params is a multimap, so the fields go out in
// key order, not in the order they are written at the call. The helper comes from httplib's detail
// namespace, which is not public interface, so an update of the library may move it.
std::string form(const httplib::Params& params) {
  return httplib::detail::params_to_query_str(params);
}

TEST(SignIn, DevFormRedirectsWithATokenThatWorksOnMe) {
  ServiceHarness service;
  // The port is known only once the service runs, so the target is built here instead of being a
  // constant.
  std::string target = "http://127.0.0.1:" + std::to_string(service.port()) + "/auth/callback";

  auto page = service.get("/api/v1/auth/google?redirect=" + uri_component(target));
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.header("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(page.raw.find("action=\"/api/v1/auth/dev\""), std::string::npos);
  EXPECT_NE(page.raw.find("name=\"email\""), std::string::npos);
  EXPECT_NE(page.raw.find("name=\"name\""), std::string::npos);
  // The target can be searched for as it stands because it holds no character that HTML escaping
  // would change. A target with an ampersand or a quote would have to be looked for in its escaped
  // form.
  EXPECT_NE(page.raw.find("type=\"hidden\" name=\"redirect\" value=\"" + target + "\""),
            std::string::npos);
  EXPECT_NE(page.raw.find("type=\"submit\""), std::string::npos);

  auto signed_in = service.request(
      "POST", "/api/v1/auth/dev", {},
      form({{"email", "Pilot@Example.org"}, {"name", "Ace Pilot"}, {"redirect", target}}),
      "application/x-www-form-urlencoded");
  ASSERT_EQ(signed_in.status, 302);
  std::string location = signed_in.header("Location");
  std::smatch match;
  // regex_match must cover the whole Location, so anything before the target or after the token
  // fails. The token's letters, digits, "_" and "-" need no percent-encoding, so match[1] can go
  // straight into a request. A mismatch ends the test here, since the steps below need that token.
  ASSERT_TRUE(
      std::regex_match(location, match, std::regex(target + R"(\?token=([A-Za-z0-9_-]{43}))")))
      << location;
  std::string token = match[1];

  auto me = service.get("/api/v1/me", token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["user"]["email"], "Pilot@Example.org");
  EXPECT_EQ(me.body["user"]["display_name"], "Ace Pilot");
  EXPECT_EQ(me.body["user"]["is_platform_admin"], false);
  EXPECT_TRUE(me.body["memberships"].is_array());
  EXPECT_TRUE(me.body["memberships"].empty());

  // The same address in another case is the same user; both tokens stay valid.
  std::string second = service.sign_in("pilot@example.org");
  EXPECT_NE(second, token);
  // The answer keeps the spelling of the first sign-in, which shows that the second one found the
  // existing user and did not rewrite the address.
  EXPECT_EQ(service.get("/api/v1/me", second).body["user"]["email"], "Pilot@Example.org");
  EXPECT_EQ(service.get("/api/v1/me", token).status, 200);
}

TEST(SignIn, LoopbackTargetGetsTheTokenAsItsQuery) {
  ServiceHarness service;
  // No name field is sent, so this also shows that the name is optional. Nothing has to listen on
  // the target's port, because the redirect is read and not followed.
  auto reply = service.request(
      "POST", "/api/v1/auth/dev", {},
      form({{"email", "a@example.org"}, {"redirect", "http://127.0.0.1:49152/callback"}}),
      "application/x-www-form-urlencoded");
  ASSERT_EQ(reply.status, 302);
  EXPECT_TRUE(reply.header("Location").starts_with("http://127.0.0.1:49152/callback?token="));
}

TEST(SignIn, ReturnTargetsOutsideTheAllowListAreRefused) {
  ServiceHarness service;
  const std::string own = service.config().own_origin();
  struct Case {
    std::string target;
    bool allowed;
  };
  // A target passes when its scheme, host, port and path all fit. Ports 1 and 65535 pass while 0
  // and 70000 do not; a look-alike host that merely begins with an allowed one, a longer path and
  // an existing query are all refused. The name localhost is refused even though the numeric
  // loopback address is accepted.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/callback", true},
      {"http://127.0.0.1:65535/callback", true},
      {own + "/auth/callback", true},
      {std::string(ServiceHarness::kWebOrigin) + "/auth/callback", true},
      {"http://127.0.0.1:0/callback", false},
      {"http://127.0.0.1:70000/callback", false},
      {"http://localhost:5555/callback", false},
      {"http://127.0.0.1:5555/callback?next=https://evil.example", false},
      {"http://127.0.0.1:5555/other", false},
      {"https://127.0.0.1:5555/callback", false},
      {"http://127.0.0.1.evil.example:5555/callback", false},
      {"https://evil.example/auth/callback", false},
      {"https://web.example.org.evil.example/auth/callback", false},
      {"https://web.example.org/x/auth/callback", false},
      {"https://web.example.org/auth/callback/../../evil", false},
      {"//evil.example/auth/callback", false},
      {"tallyhold://app/auth/callback", false},
      {"javascript:alert(1)//auth/callback", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The start address and the form post must judge a target alike, so each row is tried on both.
    // Checking the start page alone would not cover a form posted directly with another redirect.
    auto start = service.get("/api/v1/auth/google?redirect=" + uri_component(c.target));
    EXPECT_EQ(start.status, c.allowed ? 200 : 400);
    // Taken anew for each row, because the allowed rows sign the visitor in and so change the
    // database. One snapshot from before the loop would predate those sign-ins.
    std::string before = service.snapshot();
    auto dev = service.request("POST", "/api/v1/auth/dev", {},
                               form({{"email", "visitor@example.org"}, {"redirect", c.target}}),
                               "application/x-www-form-urlencoded");
    if (c.allowed) {
      EXPECT_EQ(dev.status, 302);
      EXPECT_TRUE(dev.header("Location").starts_with(c.target + "?token="));
    } else {
      EXPECT_EQ(dev.status, 400);
      EXPECT_TRUE(dev.header("Location").empty());
      // Stops before the lookup below: reading a string out of a body that is not an object, or
      // has no such field, would throw instead of reporting a failed check.
      ASSERT_TRUE(dev.body.is_object());
      EXPECT_NE(dev.body["error"].get<std::string>().find("redirect"), std::string::npos);
      EXPECT_EQ(service.snapshot(), before);
    }
  }
}

TEST(SignIn, DevFormRefusesBadInputWithoutWriting) {
  ServiceHarness service;
  const std::string target = "http://127.0.0.1:4000/callback";
  // One snapshot is enough for the whole test, since none of its requests may succeed. A write by
  // any of them shows up in the comparison at the end.
  std::string before = service.snapshot();
  // The last address needs its length, 6, spelled out: built from the literal alone, the string
  // would stop at the zero byte and become "a", which repeats the case without an at sign.
  for (const std::string email :
       {std::string(), std::string("no-at-sign"), std::string("a@"), std::string("@b.c"),
        std::string("a b@c.d"), std::string("a@b@c"), std::string("a\0@b.c", 6)}) {
    SCOPED_TRACE(email);
    auto reply = service.request("POST", "/api/v1/auth/dev", {},
                                 form({{"email", email}, {"redirect", target}}),
                                 "application/x-www-form-urlencoded");
    EXPECT_EQ(reply.status, 400);
    EXPECT_NE(reply.raw.find("valid e-mail"), std::string::npos);
  }
  // The address and target are well formed here, so the zero byte in the name is the sole reason
  // to refuse. The 3 keeps "A", the zero byte and "B" together.
  auto nul_name = service.request(
      "POST", "/api/v1/auth/dev", {},
      form({{"email", "a@b.c"}, {"name", std::string("A\0B", 3)}, {"redirect", target}}),
      "application/x-www-form-urlencoded");
  EXPECT_EQ(nul_name.status, 400);
  EXPECT_NE(nul_name.raw.find("U+0000"), std::string::npos);
  // These fields would do as a form; the refusal is about the body being JSON. The answer is 415,
  // not 400, so the content type is judged apart from the values.
  auto json_body =
      service.request("POST", "/api/v1/auth/dev", {},
                      R"({"email":"a@b.c","redirect":"http://127.0.0.1:4000/callback"})");
  EXPECT_EQ(json_body.status, 415);
  EXPECT_EQ(service.snapshot(), before);
}

// Another site cannot post the development sign-in form in a visitor's
// browser: browsers name the posting page in Origin (older ones in Referer),
// and only the service's own pages may post it.
TEST(SignIn, DevFormPostedFromAnotherSiteIsRefused) {
  ServiceHarness service;
  const std::string own = "http://127.0.0.1:" + std::to_string(service.port());
  struct Case {
    std::string name;
    httplib::Headers headers;
    bool allowed;
  };
  // The whole origin counts: the right host on another port, or with https on the same port, is
  // refused, while capitals in the scheme make no difference. Without an Origin the Referer is
  // judged by its origin, so the path and query of the service's own page do not matter. The
  // desktop origin is refused here although the provider list below answers it across origins. A
  // request with neither header passes, as the other tests' plain posts do.
  const std::vector<Case> cases = {
      {"another site's origin", {{"Origin", "https://evil.example"}}, false},
      {"an opaque origin", {{"Origin", "null"}}, false},
      {"the service's host on another port", {{"Origin", "http://127.0.0.1:1"}}, false},
      {"the service's host over https",
       {{"Origin", "https://127.0.0.1:" + std::to_string(service.port())}},
       false},
      {"a configured page origin", {{"Origin", ServiceHarness::kWebOrigin}}, true},
      {"a configured page origin's look-alike",
       {{"Origin", std::string(ServiceHarness::kWebOrigin) + ".evil.example"}},
       false},
      {"the desktop origin", {{"Origin", "tallyhold://app"}}, false},
      {"a referrer without an origin", {{"Referer", "about:blank"}}, false},
      {"another site's page as referrer", {{"Referer", "https://evil.example/page?x=1"}}, false},
      {"the service's own page", {{"Origin", own}}, true},
      {"the service's own page in capitals",
       {{"Origin", "HTTP://127.0.0.1:" + std::to_string(service.port())}},
       true},
      {"the service's own page as referrer",
       {{"Referer", own + "/api/v1/auth/google?redirect=x"}},
       true},
      {"no web page at all", {}, true},
  };
  // The same valid body is sent for all rows, so the headers alone decide the outcome.
  const std::string body =
      form({{"email", "visitor@example.org"}, {"redirect", "http://127.0.0.1:4000/callback"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = service.snapshot();
    auto reply = service.request("POST", "/api/v1/auth/dev", {}, body,
                                 "application/x-www-form-urlencoded", c.headers);
    if (c.allowed) {
      EXPECT_EQ(reply.status, 302);
      continue;
    }
    EXPECT_EQ(reply.status, 403);
    // The redirect is what carries the token, so a refusal must not have one.
    EXPECT_TRUE(reply.header("Location").empty());
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_NE(reply.body["error"].get<std::string>().find("another site"), std::string::npos);
    EXPECT_EQ(service.snapshot(), before);
  }
}

// A page of another site whose name resolves to this machine (DNS
// rebinding) sends its own name as Host and as Origin: the service compares
// the Origin with the addresses it was given, never with the Host.
TEST(SignIn, DevFormFromARebindingPageIsRefused) {
  ServiceHarness service;
  const std::string port = std::to_string(service.port());
  const std::string body =
      form({{"email", "visitor@example.org"}, {"redirect", "http://127.0.0.1:4000/callback"}});
  struct Case {
    std::string name;
    std::string host;
    std::string origin;
    int status;
  };
  // Host and Origin name the same place in all five rows, so a check of one against the other
  // would accept them all. What separates the last row is that its origin is one the service was
  // given. Localhost is refused for that reason, even though it usually leads to the same machine.
  const std::vector<Case> cases = {
      {"another name", "evil.example:" + port, "http://evil.example:" + port, 403},
      {"another name in capitals", "EVIL.example:" + port, "http://EVIL.example:" + port, 403},
      {"another name without a port", "evil.example", "http://evil.example", 403},
      {"a loopback name the service was not given", "localhost:" + port, "http://localhost:" + port,
       403},
      {"the own address", "127.0.0.1:" + port, "http://127.0.0.1:" + port, 302},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = service.snapshot();
    // A raw connection lets the test write the Host line itself, independent of the address it
    // connects to.
    RawConnection connection(service.port());
    // Content-Length has to match the body's bytes exactly, or the service would wait for more or
    // cut the form short. "Connection: close" asks the service to end the connection after this
    // one reply.
    ASSERT_TRUE(connection.send(
        "POST /api/v1/auth/dev HTTP/1.1\r\nHost: " + c.host + "\r\nOrigin: " + c.origin +
        "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
    auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body;
    if (c.status == 403) {
      // Raw replies are looked up by lower-case header name, unlike header() on the harness's
      // replies. With another spelling this count could be zero even when the header was sent.
      EXPECT_EQ(reply->headers.count("location"), 0u);
      EXPECT_EQ(service.snapshot(), before);
    }
  }
}

TEST(SignIn, WithoutDevSignInTheFormIsNotFound) {
  ServiceHarness service([](Config& config) { config.dev_signin = false; });
  auto dev = service.request(
      "POST", "/api/v1/auth/dev", {},
      form({{"email", "a@example.org"}, {"redirect", "http://127.0.0.1:4000/callback"}}),
      "application/x-www-form-urlencoded");
  EXPECT_EQ(dev.status, 404);
  EXPECT_TRUE(dev.body["error"].is_string());
  // The start address still checks its target first, and offers no form.
  EXPECT_EQ(service.get("/api/v1/auth/google?redirect=https%3A%2F%2Fevil.example%2Fauth%2Fcallback")
                .status,
            400);
  auto start = service.get("/api/v1/auth/google?redirect=http%3A%2F%2F127.0.0.1%3A4000%2Fcallback");
  // With neither the form nor an OpenID client configured, a good target has nowhere to go and
  // gets 503. The bad target above gets 400 in the same setup, which shows the order of the two
  // checks.
  EXPECT_EQ(start.status, 503);
  EXPECT_EQ(start.raw.find("name=\"email\""), std::string::npos);
}

TEST(SignIn, PlatformAdministratorsComeFromTheSettings) {
  ServiceHarness service;
  // Both users sign in the same way and nothing in the request asks for the role, so the
  // difference in the flag has to come from the service's settings.
  auto admin = service.get("/api/v1/me", service.sign_in("ADMIN@example.org"));
  EXPECT_EQ(admin.body["user"]["is_platform_admin"], true);
  auto member = service.get("/api/v1/me", service.sign_in("someone@example.org"));
  EXPECT_EQ(member.body["user"]["is_platform_admin"], false);
}

TEST(Tokens, MissingUnknownMalformedOrExpiredTokensGet401) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  std::string expired = service.sign_in("b@example.org");
  // expires_at counts seconds since the epoch, so 1000 lies minutes after it and the session is
  // long over without any waiting. The row is found by hash because the token itself is not
  // stored.
  service.sql("UPDATE sessions SET expires_at = 1000 WHERE token_hash = '" + tokens::hash(expired) +
              "'");
  struct Case {
    std::string name;
    httplib::Headers headers;
  };
  // The "basic scheme" and "token without scheme" rows carry a token that is valid, so they fail
  // for the way it is sent and not for the token. The "unknown" row is the reverse: a freshly made
  // token, correctly sent, that no session holds.
  const std::vector<Case> cases = {
      {"none", {}},
      {"empty bearer", {{"Authorization", "Bearer "}}},
      {"unknown", {{"Authorization", "Bearer " + tokens::new_token()}}},
      {"basic scheme", {{"Authorization", "Basic " + token}}},
      {"token without scheme", {{"Authorization", token}}},
      {"expired", {{"Authorization", "Bearer " + expired}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = service.request("GET", "/api/v1/me", {}, std::nullopt, "", c.headers);
    EXPECT_EQ(reply.status, 401);
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_TRUE(reply.body["error"].is_string());
  }
  // Shows that the token used in the failing rows was good all along and that the refusals did not
  // end its session.
  EXPECT_EQ(service.get("/api/v1/me", token).status, 200);
}

TEST(Tokens, EverySignedInEndpointNeedsAToken) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  const std::string base = "/api/v1/orgs/" + org;
  // The clan is real, so a 401 cannot stem from a missing clan. The ids of 1 need not exist: the
  // token is checked before anything is looked up, otherwise such paths could answer 404.
  const std::vector<std::pair<std::string, std::string>> endpoints = {
      {"GET", "/api/v1/me"},
      {"POST", "/api/v1/orgs"},
      {"POST", "/api/v1/orgs/join"},
      {"GET", base + "/members"},
      {"POST", base + "/members/1/approve"},
      {"POST", base + "/members/1/reject"},
      {"PUT", base + "/members/1/roles"},
      {"GET", "/api/v1/roles"},
      {"GET", base + "/stock"},
      {"POST", base + "/stock"},
      {"PATCH", base + "/stock/1"},
      {"DELETE", base + "/stock/1"},
      {"GET", "/api/v1/catalog/materials"},
      {"GET", base + "/locations"},
      {"GET", base + "/blueprints"},
      {"PUT", base + "/blueprints/1"},
      {"GET", base + "/blueprints/1/recipe"},
      {"GET", "/api/v1/recipes?q=shield"},
      {"GET", base + "/craft-jobs"},
      {"POST", base + "/craft-jobs"},
      {"POST", base + "/craft-jobs/1/advance"},
      {"POST", base + "/craft-jobs/1/cancel"},
      {"GET", "/api/v1/catalog?q=copper"},
      {"GET", base + "/transfers"},
      {"POST", base + "/transfers"},
      {"POST", base + "/transfers/1/accept"},
      {"POST", base + "/transfers/1/reject"},
  };
  // Has to change together with the table, so a row that is dropped by accident does not go
  // unnoticed.
  ASSERT_EQ(endpoints.size(), 27u);
  std::string before = service.snapshot();
  for (const auto& [method, path] : endpoints) {
    SCOPED_TRACE(method + " " + path);
    // Picks the requests that take a JSON body. The path endings also match reads such as GET on a
    // clan's stock, which is why the call below tests the method again and sends those without a
    // body. Actions such as approve, advance and accept are sent without one too.
    bool with_body = method == "PUT" || method == "PATCH" || path.ends_with("/orgs") ||
                     path.ends_with("/join") || path.ends_with("/stock") ||
                     path.ends_with("/craft-jobs") || path.ends_with("/transfers");
    auto reply = service.request(
        method, path, {},
        with_body && method != "GET" ? std::optional<std::string>("{}") : std::nullopt);
    EXPECT_EQ(reply.status, 401);
    EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string());
  }
  EXPECT_EQ(service.snapshot(), before);
}

TEST(Tokens, StoredOnlyAsAHashAndRefreshedOnUse) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  // Searches the whole snapshot for the raw token, so a copy of it in any table the snapshot
  // covers would be found.
  EXPECT_EQ(service.snapshot().find(token), std::string::npos);
  std::string hash = tokens::hash(token);
  // The query helper ends a column with "|" and a row with a newline, so a count of one reads "1|"
  // and a line end.
  EXPECT_EQ(service.query("SELECT count(*) FROM sessions WHERE token_hash = '" + hash + "'"),
            "1|\n");

  // A session close to its end is pushed out to the full thirty days when used.
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // Leaves the session 86400 seconds, one day, so a use that did not extend it would stay far
  // below the range checked at the end.
  service.sql("UPDATE sessions SET expires_at = " + std::to_string(now + 86400) +
              " WHERE token_hash = '" + hash + "'");
  ASSERT_EQ(service.get("/api/v1/me", token).status, 200);
  // stoll stops at the first character that is not a digit, so the "|" and newline after the value
  // do no harm.
  auto expires = std::stoll(
      service.query("SELECT expires_at FROM sessions WHERE token_hash = '" + hash + "'"));
  // Thirty days are 30 * 86400 = 2592000 seconds. The 60 seconds either way absorb the time
  // between reading the clock above and the service handling the request.
  EXPECT_GE(expires, now + 30 * 86400 - 60);
  EXPECT_LE(expires, now + 30 * 86400 + 60);
}

}  // namespace
}  // namespace tallyhold::testing

namespace tallyhold::testing {
namespace {

// The public list of sign-in buttons; desktop apps also use it to recognise a
// service before keeping its address.
TEST(SignIn, ProvidersNameWhatThisServiceOffersWithoutAToken) {
  struct Case {
    const char* name;
    std::function<void(Config&)> adjust;
    nlohmann::json providers;
  };
  // The development form and OpenID are both listed as "google", so a client cannot tell from this
  // list which one it will meet. The row without providers spells out json::array(), because empty
  // braces would make a JSON null and not an empty list.
  const std::vector<Case> cases = {
      {"development sign-in", [](Config& config) { config.dev_signin = true; }, {"google"}},
      {"OpenID",
       [](Config& config) {
         config.dev_signin = false;
         config.oidc = OidcSettings{"http://127.0.0.1:9", "client", "secret",
                                    "http://127.0.0.1:9/api/v1/auth/google/callback"};
       },
       {"google"}},
      {"none", [](Config& config) { config.dev_signin = false; }, nlohmann::json::array()},
      {"Discord",
       [](Config& config) {
         config.dev_signin = false;
         config.discord = DiscordSettings{"http://127.0.0.1:9", "app", "secret", ""};
       },
       {"discord"}},
      {"OpenID and Discord",
       [](Config& config) {
         config.dev_signin = false;
         config.oidc = OidcSettings{"http://127.0.0.1:9", "client", "secret",
                                    "http://127.0.0.1:9/api/v1/auth/google/callback"};
         config.discord = DiscordSettings{"http://127.0.0.1:9", "app", "secret", ""};
       },
       {"google", "discord"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are handed over at construction, so each row needs a service of its own.
    ServiceHarness service(c.adjust);
    auto reply = service.get("/api/v1/auth/providers");
    ASSERT_EQ(reply.status, 200);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(reply.body, (nlohmann::json{{"providers", c.providers}}));
    // The desktop page asks from its own origin.
    auto cross = service.request("GET", "/api/v1/auth/providers", {}, std::nullopt,
                                 "application/json", {{"Origin", "tallyhold://app"}});
    EXPECT_EQ(cross.header("Access-Control-Allow-Origin"), "tallyhold://app");
  }
}

TEST(OpenIdSignIn, ProviderDownUnknownStateAndNoClientEachAnswerPlainly) {
  ServiceHarness service([](Config& config) {
    config.dev_signin = false;
    // Nothing listens on the discard port: the provider is down.
    config.oidc = OidcSettings{"http://127.0.0.1:9", "client", "secret",
                               "http://127.0.0.1:9/api/v1/auth/google/callback"};
  });
  const std::string target = uri_component("http://127.0.0.1:5000/callback");
  auto start = service.get("/api/v1/auth/google?redirect=" + target);
  EXPECT_EQ(start.status, 502);
  EXPECT_TRUE(start.header("Location").empty());
  EXPECT_TRUE(start.header("Set-Cookie").empty());  // no sign-in began
  // The provider is still down, yet this answers 400 and not 502, so the target is judged before
  // the provider is contacted.
  EXPECT_EQ(
      service.get("/api/v1/auth/google?redirect=" + uri_component("https://evil.example/x")).status,
      400);

  auto back = service.get("/api/v1/auth/google/callback?state=never-issued&code=c");
  EXPECT_EQ(back.status, 400);
  EXPECT_TRUE(back.header("Location").empty());
  EXPECT_NE(back.raw.find("Sign-in not completed"), std::string::npos);
  EXPECT_EQ(back.header("Cache-Control"), "no-store");
  // The return clears the browser's binding cookie whatever its outcome.
  EXPECT_EQ(back.header("Set-Cookie"),
            "tallyhold_sign_in=; Max-Age=0; Path=/api/v1/auth/google/callback; HttpOnly; "
            "SameSite=Lax");

  // Served behind https (the redirect URI says so), the cookie is Secure.
  ServiceHarness behind_tls([](Config& config) {
    config.dev_signin = false;
    // The scheme is in capitals, so recognising https must not depend on letter case. The test
    // itself connects over plain http, so Secure can only follow from this setting.
    config.oidc = OidcSettings{"http://127.0.0.1:9", "client", "secret",
                               "HTTPS://clan.example/api/v1/auth/google/callback"};
  });
  EXPECT_TRUE(behind_tls.get("/api/v1/auth/google/callback?state=s&code=c")
                  .header("Set-Cookie")
                  .ends_with("; SameSite=Lax; Secure"));

  // The default settings have no OpenID client, and then the return address answers 404 instead of
  // the 400 given above for an unknown state.
  ServiceHarness without_client;
  EXPECT_EQ(without_client.get("/api/v1/auth/google/callback?state=s&code=c").status, 404);
}

// A stand-in provider on loopback that publishes its discovery document.
class DiscoveryOnlyProvider {
 public:
  DiscoveryOnlyProvider() {
    // Binding first fixes the port that issuer() reports. It is stored before the server thread
    // starts, so the handler reads a finished value.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // OpenID discovery expects the issuer in the document to equal the one the client was
    // configured with, so both come from issuer(). The other three addresses are published without
    // a handler, which is enough as long as a test stops at the redirect.
    server_.Get("/.well-known/openid-configuration",
                [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(json{{"issuer", issuer()},
                                       {"authorization_endpoint", issuer() + "/auth"},
                                       {"token_endpoint", issuer() + "/token"},
                                       {"jwks_uri", issuer() + "/jwks"}}
                                      .dump(),
                                  "application/json");
                });
    // Bound already: requests wait in the backlog until it listens.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes the listening call return, which lets join() finish. Without the join, destroying
  // a thread that is still joinable would terminate the program, and the thread uses server_, so
  // it has to end first.
  ~DiscoveryOnlyProvider() {
    server_.stop();
    thread_.join();
  }
  std::string issuer() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Started on port 0 without a return address, the provider is told to send
// the browser back to the port that was bound.
TEST(OpenIdSignIn, DefaultReturnAddressNamesTheBoundPort) {
  // Declared before the service so that it is destroyed after it and can answer for the service's
  // whole life.
  DiscoveryOnlyProvider provider;
  ServiceHarness service([&](Config& config) {
    config.dev_signin = false;
    config.listen_port = 0;
    config.oidc = OidcSettings{provider.issuer(), "client", "secret", ""};
  });
  // Read over a raw connection: the client library decodes Location.
  RawConnection connection(service.port());
  ASSERT_TRUE(connection.send(
      "GET /api/v1/auth/google?redirect=" + uri_component("http://127.0.0.1:5000/callback") +
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  auto start = connection.read_reply();
  ASSERT_TRUE(start);
  ASSERT_EQ(start->status, 302) << start->body;
  // The "&" on both sides pins the complete value, so a longer address would not match. It also
  // means the parameter may be neither the first nor the last in the query.
  const std::string expected = "&redirect_uri=" +
                               uri_component("http://127.0.0.1:" + std::to_string(service.port()) +
                                             "/api/v1/auth/google/callback") +
                               "&";
  EXPECT_NE(start->headers["location"].find(expected), std::string::npos)
      << start->headers["location"];
  // Served over plain http, the binding cookie is not Secure.
  EXPECT_TRUE(start->headers["set-cookie"].ends_with("SameSite=Lax"))
      << start->headers["set-cookie"];
}

// The settings refuse the development sign-in beside OpenID; should a service
// be built with both anyway, the form still signs nobody in.
TEST(OpenIdSignIn, TheDevelopmentFormIsNeverServedBesideIt) {
  ServiceHarness service([](Config& config) {
    config.admins.clear();
    config.dev_signin = true;
    config.oidc = OidcSettings{"http://127.0.0.1:9", "client", "secret",
                               "http://127.0.0.1:9/api/v1/auth/google/callback"};
  });
  std::string before = service.snapshot();
  auto dev = service.request(
      "POST", "/api/v1/auth/dev", {},
      form({{"email", "a@example.org"}, {"redirect", "http://127.0.0.1:4000/callback"}}),
      "application/x-www-form-urlencoded");
  // The answer is the same 404 as with the development sign-in switched off, although dev_signin
  // is true here; the OpenID setting takes precedence.
  EXPECT_EQ(dev.status, 404);
  EXPECT_TRUE(dev.header("Location").empty());
  EXPECT_EQ(service.snapshot(), before);
}

}  // namespace
}  // namespace tallyhold::testing
