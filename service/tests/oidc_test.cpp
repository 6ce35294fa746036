// The OpenID client's pure parts and its use of the provider's documents,
// with a stand-in for the network. The whole flow against a real provider is
// tested from the browser tests (ui/e2e/oidc-sign-in.e2e.ts).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "auth/oidc/browser_binding.hpp"
#include "auth/oidc/id_token.hpp"
#include "auth/oidc/oidc_client.hpp"
#include "auth/oidc/pending_sign_ins.hpp"
#include "auth/oidc/url.hpp"
#include "auth/tokens.hpp"
#include "test_database.hpp"

namespace tallyhold {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::database_snapshot;
using testing::TestStore;

// Scheme and host come out in lower case and the port is filled in from the scheme. The target
// keeps the query but drops the fragment, and the origin leaves out a port that is the scheme's
// default.
TEST(Url, SplitsWhatAClientNeedsAndRefusesTheRest) {
  auto url = parse_url("HTTPS://Id.Example.org/o/oauth2?x=1#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "id.example.org");
  EXPECT_EQ(url->port, "443");
  EXPECT_EQ(url->target, "/o/oauth2?x=1");
  EXPECT_TRUE(url->query_or_fragment);
  EXPECT_EQ(url->origin(), "https://id.example.org");
  // An IPv6 host keeps its brackets in the origin, where its colons would otherwise run into the
  // one before the port. An address without a path gets "/" as its target.
  EXPECT_EQ(parse_url("http://[::1]:8080")->origin(), "http://[::1]:8080");
  EXPECT_EQ(parse_url("http://[::1]:8080")->target, "/");
  // Refused are another scheme, an empty host, a user name before the host, the ports 0 and 70000,
  // a port that is not all digits, a missing scheme and a space in the host.
  for (const char* bad : {"ftp://x", "https://", "https://user@evil.example/", "https://x:0/",
                          "https://x:70000/", "https://x:8a/", "//x/", "https://a b/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
  for (const char* host : {"127.0.0.1", "127.8.9.10", "::1", "localhost"}) {
    EXPECT_TRUE(loopback_host(host)) << host;
  }
  for (const char* host :
       {"127.0.0.1.evil.example", "128.0.0.1", "localhost.example", "127.0.0.256", "0.0.0.0"}) {
    EXPECT_FALSE(loopback_host(host)) << host;
  }
  // A space becomes %20 and not "+", while "~" is an unreserved character and stays.
  EXPECT_EQ(url_encode("a b/c:d~"), "a%20b%2Fc%3Ad~");
}

TEST(Base64Url, DecodesOnlyTheUrlAlphabetWithoutPadding) {
  auto decoded = oidc::base64url_decode("_-8");
  ASSERT_TRUE(decoded);
  // The three characters stand for 63, 62 and 60, which is 18 bits: 11111111 11101111 00. The
  // first sixteen make the two bytes and the last two bits are dropped.
  EXPECT_EQ(*decoded, (std::vector<unsigned char>{0xff, 0xef}));
  EXPECT_EQ(oidc::base64url_decode(tokens::base64url({1, 2, 3, 4, 5})),
            (std::vector<unsigned char>{1, 2, 3, 4, 5}));
  // "+" and "/" belong to the ordinary base64 alphabet and "=" is padding. A single character
  // holds six bits, too few for a byte.
  for (const char* bad : {"ab+c", "ab/c", "abc=", "a", "ab.c"}) {
    EXPECT_FALSE(oidc::base64url_decode(bad)) << bad;
  }
}

// Encodes a header or claims object as one part of a token. The signature is raw bytes rather than
// JSON, so it is encoded separately.
std::string part(const json& value) {
  std::string text = value.dump();
  return tokens::base64url(std::vector<unsigned char>(text.begin(), text.end()));
}

TEST(SignedToken, NeedsThreePartsAndTwoJsonObjects) {
  const std::string header = part({{"alg", "RS256"}, {"kid", "k1"}});
  const std::string claims = part({{"sub", "1"}});
  auto token = oidc::parse_signed_token(header + "." + claims + ".AQID");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->algorithm(), "RS256");
  EXPECT_EQ(token->key_id(), "k1");
  // The signature covers the text as it arrived, dot included. Writing the parsed JSON out again
  // could give other bytes, so the original text has to be kept.
  EXPECT_EQ(token->signing_input, header + "." + claims);
  EXPECT_EQ(token->signature, (std::vector<unsigned char>{1, 2, 3}));
  // In order: no signature part, a fourth part, an empty signature, claims that are an array, and
  // a signature with "=" in it.
  for (const std::string bad :
       {header + "." + claims, header + "." + claims + ".AQID.AQID", header + "." + claims + ".",
        header + "." + part(json::array()) + ".AQID", "e30." + claims + ".AQ=D"}) {
    EXPECT_FALSE(oidc::parse_signed_token(bad)) << bad;
  }
}

TEST(SignedToken, NoneAndSymmetricAlgorithmsNeverVerify) {
  json rsa_key = {{"kty", "RSA"}, {"n", std::string(344, 'A')}, {"e", "AQAB"}};
  // "none" stands for a token without a signature, and HS256 would take the published key as a
  // shared secret. The other names are refused too, even though RS512 also uses an RSA key.
  for (const char* algorithm : {"none", "HS256", "RS512", "ES384", ""}) {
    oidc::SignedToken token{{{"alg", algorithm}}, json::object(), "a.b", {1, 2, 3}};
    EXPECT_FALSE(oidc::signature_valid(token, rsa_key)) << algorithm;
  }
  // A key of the wrong type for the algorithm, a key for another use, a small key.
  oidc::SignedToken es{{{"alg", "ES256"}}, json::object(), "a.b", std::vector<unsigned char>(64)};
  // An ES256 signature is 64 bytes, two numbers of 32, so the length fits here and the key type is
  // what does not.
  EXPECT_FALSE(oidc::signature_valid(es, rsa_key));
  oidc::SignedToken rs{{{"alg", "RS256"}}, json::object(), "a.b", {1}};
  EXPECT_FALSE(oidc::signature_valid(rs, {{"kty", "RSA"}, {"use", "enc"}, {"n", "AQAB"}}));
  // Four base64url characters make a modulus of three bytes, far below 2048 bits.
  EXPECT_FALSE(oidc::signature_valid(rs, {{"kty", "RSA"}, {"n", "AQAB"}, {"e", "AQAB"}}));
}

// An RSA key made for the test: signs like a provider and publishes its
// public half as a JWK.
class TestKey {
 public:
  // EVP_RSA_gen returns null on failure. Throwing here means the other methods can count on having
  // a key.
  explicit TestKey(unsigned bits) : key_(EVP_RSA_gen(bits), EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("cannot make an RSA key");
  }

  // The JWK, its modulus written in `modulus_bytes` bytes (zero-padded in
  // front) when given.
  json jwk(const std::string& key_id, std::size_t modulus_bytes = 0) const {
    // A JWK holds both numbers as big-endian bytes in base64url. The exponent is written in its
    // shortest form, since only the modulus is padded in these tests.
    return {{"kty", "RSA"},
            {"kid", key_id},
            {"n", tokens::base64url(number(OSSL_PKEY_PARAM_RSA_N, modulus_bytes))},
            {"e", tokens::base64url(number(OSSL_PKEY_PARAM_RSA_E, 0))}};
  }

  // SHA-256 with an RSA key and OpenSSL's default PKCS #1 v1.5 padding is what RS256 stands for,
  // so no padding has to be set.
  std::vector<unsigned char> sign(const std::string& input) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    std::size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    // With a null buffer EVP_DigestSign only reports how long the signature can be, which sizes
    // the vector for the second call.
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, data, input.size()) != 1) {
      throw std::runtime_error("cannot sign");
    }
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, data, input.size()) != 1) {
      throw std::runtime_error("cannot sign");
    }
    // The second call has set the length to the bytes really written, which may be fewer than the
    // first one reported.
    signature.resize(length);
    return signature;
  }

  // A compact token of the header and claims, signed by this key.
  std::string token(const json& header, const json& claims) const {
    // The encoded text is both what is signed and what is sent, so the two cannot differ.
    std::string input = part(header) + "." + part(claims);
    return input + "." + tokens::base64url(sign(input));
  }

 private:
  std::vector<unsigned char> number(const char* name, std::size_t bytes) const {
    // Starting from null makes OpenSSL allocate the number; the unique_ptr below then owns and
    // frees it.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key_.get(), name, &raw) != 1) throw std::runtime_error(name);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> value(raw, BN_free);
    // The requested size is only a lower limit, so a number is never cut short. A 2048-bit modulus
    // takes 256 bytes: asking for 0 gives 256, and asking for 257 gives one zero byte in front.
    std::vector<unsigned char> out(std::max<std::size_t>(bytes, BN_num_bytes(value.get())));
    BN_bn2binpad(value.get(), out.data(), static_cast<int>(out.size()));
    return out;
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// Made once: RSA key generation takes a while.
const TestKey& provider_key() {
  // A local static is built on the first call and then shared, so only tests that need the key pay
  // for it.
  static const TestKey key(2048);
  return key;
}

// Counting the bytes of the modulus would take a 1024-bit key padded to 256 bytes for a 2048-bit
// one. The padded rows show that leading zeros neither lift a weak key over the limit nor spoil a
// strong one.
TEST(SignedToken, RsaKeysNeedTwoThousandFortyEightBitsCountedInBits) {
  const TestKey& strong = provider_key();
  const TestKey weak(1024);
  const TestKey other(2048);
  const json header = {{"alg", "RS256"}, {"kid", "k1"}};
  const json claims = {{"sub", "1"}};
  struct Case {
    const char* name;
    // A reference, because a TestKey owns its key through a unique_ptr and cannot be copied.
    const TestKey& signer;
    json jwk;
    bool valid;
  } cases[] = {
      {"a 2048-bit key", strong, strong.jwk("k1"), true},
      {"a 2048-bit key with a leading zero byte", strong, strong.jwk("k1", 257), true},
      {"a 1024-bit key", weak, weak.jwk("k1"), false},
      {"a 1024-bit key padded to 256 bytes", weak, weak.jwk("k1", 256), false},
      {"a 1024-bit key padded to 512 bytes", weak, weak.jwk("k1", 512), false},
      {"another key's signature", other, strong.jwk("k1"), false},
  };
  for (const auto& c : cases) {
    // The row's signer really signs the token, so a weak key is refused although its signature is
    // right. Only the last row has a signature that does not belong to the published key.
    auto token = oidc::parse_signed_token(c.signer.token(header, claims));
    ASSERT_TRUE(token) << c.name;
    EXPECT_EQ(oidc::signature_valid(*token, c.jwk), c.valid) << c.name;
  }
}

// "crit" names the extensions a receiver must understand or else refuse the token. A header that
// has it is refused here whatever it holds, even an empty list or null, while an unknown member
// outside it does no harm.
TEST(SignedToken, HeaderNamesAKnownAlgorithmAndNoCriticalExtension) {
  struct Case {
    json header;
    bool accepted;
  } cases[] = {
      {{{"alg", "RS256"}, {"kid", "k1"}}, true},
      {{{"alg", "ES256"}}, true},
      {{{"alg", "RS256"}, {"typ", "JWT"}, {"x-unknown", 1}}, true},  // unknown, not critical
      {{{"alg", "RS256"}, {"crit", {"exp"}}, {"exp", 1}}, false},
      {{{"alg", "RS256"}, {"crit", {"b64"}}, {"b64", false}}, false},
      {{{"alg", "RS256"}, {"crit", json::array()}}, false},
      {{{"alg", "RS256"}, {"crit", nullptr}}, false},
      {{{"alg", "none"}}, false},
      {{{"alg", "HS256"}}, false},
      {{{"kid", "k1"}}, false},
  };
  for (const auto& c : cases) {
    // An empty text means that the header is accepted; otherwise it holds the reason.
    std::string refusal = oidc::header_refusal(c.header);
    EXPECT_EQ(refusal.empty(), c.accepted) << c.header.dump() << ": " << refusal;
  }
}

TEST(IdTokenClaims, EachRuleRefusesOnItsOwn) {
  // The claims and the rules share this one moment, so the cases a second either side of the limit
  // do not depend on how fast the test runs.
  const auto now = std::chrono::system_clock::now();
  const std::int64_t t =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // The rules hold only the hash of the nonce while the token carries the nonce itself, so the
  // check has to hash before it compares.
  const oidc::ClaimRules rules{"https://id.example", "client", tokens::hash("the-nonce"), now};
  const json good = {{"iss", "https://id.example"},
                     {"aud", "client"},
                     {"sub", "42"},
                     {"iat", t},
                     {"exp", t + 600},
                     {"nonce", "the-nonce"},
                     {"email", "a@clan.example"},
                     {"email_verified", true},
                     {"name", "Ann"}};
  // The unchanged claims must pass first; only then can a refusal below be put down to the one
  // change in its row.
  auto accepted = oidc::check_claims(good, rules);
  ASSERT_TRUE(accepted.identity) << accepted.refusal;
  EXPECT_EQ(accepted.identity->email, "a@clan.example");
  EXPECT_EQ(accepted.identity->name, "Ann");

  // The skew is 60 seconds: a token that expired 60 seconds ago is refused, one that expired 59
  // seconds ago still passes. With several audiences azp must be present and name this client;
  // with one it may be missing, but if present it must still match.
  struct Case {
    const char* name;
    json change;  // merged over the good claims; null removes
    bool accepted;
  } cases[] = {
      {"other issuer", {{"iss", "https://id.example/"}}, false},
      {"other audience", {{"aud", "someone"}}, false},
      {"audience list with ours", {{"aud", {"client"}}}, true},
      {"several audiences, azp ours", {{"aud", {"client", "x"}}, {"azp", "client"}}, true},
      {"several audiences, no azp", {{"aud", {"client", "x"}}}, false},
      {"several audiences, azp another client", {{"aud", {"client", "x"}}, {"azp", "x"}}, false},
      {"one audience, azp ours", {{"azp", "client"}}, true},
      {"one audience, azp another client", {{"azp", "x"}}, false},
      {"one audience, azp empty", {{"azp", ""}}, false},
      {"one audience, azp not text", {{"azp", 7}}, false},
      {"expired beyond the skew", {{"exp", t - 61}}, false},
      {"expired exactly the skew ago", {{"exp", t - 60}}, false},
      {"expired within the skew", {{"exp", t - 59}}, true},
      {"issued ahead beyond the skew", {{"iat", t + 120}}, false},
      {"issued ahead within the skew", {{"iat", t + 30}}, true},
      {"no exp", {{"exp", nullptr}}, false},
      {"exp as text", {{"exp", std::to_string(t + 600)}}, false},
      {"other nonce", {{"nonce", "another"}}, false},
      {"no nonce", {{"nonce", nullptr}}, false},
      {"no subject", {{"sub", nullptr}}, false},
      {"no e-mail", {{"email", nullptr}}, false},
      {"unverified e-mail", {{"email_verified", false}}, false},
      {"no verified flag", {{"email_verified", nullptr}}, false},
      {"verified flag as text", {{"email_verified", "true"}}, true},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, so that no change carries over to the next.
    json claims = good;
    for (auto& [key, value] : c.change.items()) {
      if (value.is_null()) {
        claims.erase(key);
      } else {
        claims[key] = value;
      }
    }
    auto outcome = oidc::check_claims(claims, rules);
    EXPECT_EQ(outcome.identity.has_value(), c.accepted) << c.name << ": " << outcome.refusal;
    if (!c.accepted) EXPECT_FALSE(outcome.refusal.empty()) << c.name;
  }
}

TEST(PendingSignIns, AreSingleUseShortLivedAndBounded) {
  TestStore store;
  constexpr std::size_t kCapacity = 5;
  oidc::PendingSignIns pending(*store, "google", kCapacity);
  // The caller passes the time in, so the test can move through a whole lifetime without waiting.
  const auto start = oidc::PendingSignIns::Clock::now();
  auto sign_in = pending.begin("http://127.0.0.1:5000/callback", start);
  EXPECT_NE(sign_in.state, sign_in.nonce);
  auto taken = pending.take(sign_in.state, sign_in.browser_key, start + 1min);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->redirect, "http://127.0.0.1:5000/callback");
  EXPECT_EQ(taken->nonce_hash, tokens::hash(sign_in.nonce));
  // The verifier stays in the store and only its challenge is handed out, so hashing the one must
  // give the other.
  EXPECT_EQ(oidc::s256_challenge(taken->code_verifier), sign_in.code_challenge);
  EXPECT_FALSE(pending.take(sign_in.state, sign_in.browser_key, start + 1min));  // used

  auto late = pending.begin("x", start);
  // The lifetime leaves out its last moment: a return exactly kLifetime after the start is too
  // late.
  EXPECT_FALSE(pending.take(late.state, late.browser_key, start + oidc::PendingSignIns::kLifetime));
  EXPECT_FALSE(pending.take("not-a-state", late.browser_key, start));

  auto first = pending.begin("first", start);
  // Counts from 1 because the sign-in called "first" already holds one of the five places.
  for (std::size_t i = 1; i < kCapacity; ++i) pending.begin("more", start + 1s);
  EXPECT_EQ(pending.size(), kCapacity);
  pending.begin("one too many", start + 2s);
  EXPECT_EQ(pending.size(), kCapacity);
  EXPECT_FALSE(pending.take(first.state, first.browser_key, start + 3s));  // the oldest went first

  // Expired ones go when the next is kept, even below the cap.
  pending.begin("after all expired", start + oidc::PendingSignIns::kLifetime + 3s);
  // The newest of the earlier ones began at two seconds, so by kLifetime plus three seconds all of
  // them have run out and only the new one is left.
  EXPECT_EQ(pending.size(), 1u);
}

// What is kept in the database: only hashes of the state, nonce and browser
// key, never the values a browser or provider sees.
TEST(PendingSignIns, KeepOnlyHashesOfWhatTheBrowserHolds) {
  TestStore store;
  oidc::PendingSignIns pending(*store, "google");
  auto sign_in =
      pending.begin("https://clan.example/auth/callback", oidc::PendingSignIns::Clock::now());
  // The snapshot is the database as text, so the search is not tied to the columns where the
  // values are expected.
  const std::string rows = database_snapshot(store.location());
  for (const auto& secret : {sign_in.state, sign_in.nonce, sign_in.browser_key}) {
    EXPECT_EQ(rows.find(secret), std::string::npos);
  }
  // Shows that the sign-in is in the snapshot at all; without it the searches above would also
  // succeed on an empty one.
  EXPECT_NE(rows.find(tokens::hash(sign_in.state)), std::string::npos);
}

// Another service process on the same database (or this one restarted)
// finishes a sign-in this one began, once; a state is good only for the
// provider it was begun with.
TEST(PendingSignIns, AreFinishedByAnyProcessOnTheSameDatabase) {
  TestStore store;
  // A second store opened on the same location plays the other process: what the two share is the
  // database.
  auto other_process = open_store(store.location());
  oidc::PendingSignIns here(*store, "google");
  oidc::PendingSignIns there(*other_process, "google");
  oidc::PendingSignIns discord_there(*other_process, "discord");
  const auto now = oidc::PendingSignIns::Clock::now();

  auto sign_in = here.begin("https://clan.example/auth/callback", now);
  auto taken = there.take(sign_in.state, sign_in.browser_key, now + 5s);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->redirect, "https://clan.example/auth/callback");
  EXPECT_FALSE(here.take(sign_in.state, sign_in.browser_key, now + 6s));

  auto for_google = here.begin("https://clan.example/auth/callback", now);
  EXPECT_FALSE(discord_there.take(for_google.state, for_google.browser_key, now + 1s));
  // The attempt through the wrong provider failed but still used the sign-in up, so the right
  // provider comes too late.
  EXPECT_FALSE(there.take(for_google.state, for_google.browser_key, now + 2s));  // used up
}

// Two returns of one state at once, through two processes: one wins.
TEST(PendingSignIns, AreTakenOnceUnderConcurrentReturns) {
  TestStore store;
  auto other_process = open_store(store.location());
  oidc::PendingSignIns here(*store, "google");
  oidc::PendingSignIns there(*other_process, "google");
  const auto now = oidc::PendingSignIns::Clock::now();
  // Whether the two threads really overlap is a matter of timing, so one round would prove little.
  for (int round = 0; round < 20; ++round) {
    auto sign_in = here.begin("r", now);
    // Both threads add to it, hence the atomic.
    std::atomic<int> winners = 0;
    std::thread a(
        [&] { winners += here.take(sign_in.state, sign_in.browser_key, now).has_value(); });
    std::thread b(
        [&] { winners += there.take(sign_in.state, sign_in.browser_key, now).has_value(); });
    // Both threads hold references to this round's locals, so they must end before the count is
    // read and the round is over.
    a.join();
    b.join();
    // A count of 2 would mean that both read the row before either removed it, and 0 that each
    // lost to the other.
    EXPECT_EQ(winners, 1) << "round " << round;
  }
}

TEST(PendingSignIns, AreTakenOnlyByTheBrowserThatStartedThem) {
  TestStore store;
  oidc::PendingSignIns pending(*store, "google");
  const auto start = oidc::PendingSignIns::Clock::now();
  auto mine = pending.begin("mine", start);
  // Gives the table below a browser key that is genuine but belongs to another sign-in.
  auto other = pending.begin("other", start);
  EXPECT_NE(mine.browser_key, other.browser_key);
  EXPECT_NE(mine.browser_key, mine.state);
  // A foreign browser (no cookie, another sign-in's cookie, a changed one)
  // gets nothing, and its attempt uses the sign-in up.
  using Sign = oidc::NewSignIn;
  struct Case {
    const char* name;
    // A function and not a value, because some keys are made from the row's own sign-in, which
    // does not exist yet when the table is built.
    std::function<std::string(const Sign&)> key;
  } foreign[] = {
      {"no cookie", [](const Sign&) { return std::string(); }},
      {"another sign-in's cookie", [&](const Sign&) { return other.browser_key; }},
      {"one character changed",
       [](const Sign& s) {
         std::string key = s.browser_key;
         // The new character has to differ from the old one, so "A" becomes "B" and anything else
         // becomes "A".
         key[0] = key[0] == 'A' ? 'B' : 'A';
         return key;
       }},
      {"the state as cookie", [](const Sign& s) { return s.state; }},
  };
  for (const auto& c : foreign) {
    // Each row needs its own sign-in, since a failed attempt uses one up.
    auto fresh = pending.begin("fresh", start);
    EXPECT_FALSE(pending.take(fresh.state, c.key(fresh), start + 1s)) << c.name;
    // Even the right key fails now, which shows that the attempt before it removed the sign-in.
    EXPECT_FALSE(pending.take(fresh.state, fresh.browser_key, start + 1s)) << c.name;
  }
  // The failed attempts used up only their own sign-ins, so this one can still be finished.
  auto taken = pending.take(mine.state, mine.browser_key, start + 1s);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->redirect, "mine");
  EXPECT_EQ(taken->browser_key_hash, tokens::hash(mine.browser_key));  // never the key itself
}

TEST(BrowserBinding, CookieIsHttpOnlyLaxAndOnlyForTheReturn) {
  // SameSite=Lax still lets the cookie travel when the provider sends the browser back by a
  // top-level link; Strict would hold it back on that cross-site step. The path keeps it off other
  // requests.
  EXPECT_EQ(oidc::binding_cookie("k3y", 600s, false),
            "tallyhold_sign_in=k3y; Max-Age=600; Path=/api/v1/auth/google/callback; HttpOnly; "
            "SameSite=Lax");
  EXPECT_EQ(oidc::binding_cookie("k3y", 600s, true),
            "tallyhold_sign_in=k3y; Max-Age=600; Path=/api/v1/auth/google/callback; HttpOnly; "
            "SameSite=Lax; Secure");
  // A browser replaces a cookie only when name and path agree, so clearing repeats the path;
  // Max-Age=0 then deletes it.
  EXPECT_EQ(oidc::clearing_cookie(true),
            "tallyhold_sign_in=; Max-Age=0; Path=/api/v1/auth/google/callback; HttpOnly; "
            "SameSite=Lax; Secure");
  // Each provider's return gets its own cookie.
  EXPECT_EQ(oidc::binding_cookie("k3y", 600s, false, "/api/v1/auth/discord/callback"),
            "tallyhold_sign_in=k3y; Max-Age=600; Path=/api/v1/auth/discord/callback; HttpOnly; "
            "SameSite=Lax");
  EXPECT_EQ(oidc::clearing_cookie(false, "/api/v1/auth/discord/callback"),
            "tallyhold_sign_in=; Max-Age=0; Path=/api/v1/auth/discord/callback; HttpOnly; "
            "SameSite=Lax");
}

TEST(BrowserBinding, ReadsItsCookieFromTheHeader) {
  // The name must match as a whole, spaces around name and value are dropped, and the first of two
  // cookies wins. A missing cookie, one without "=" and one with no value all give empty text.
  struct Case {
    const char* header;
    const char* value;
  } cases[] = {
      {"tallyhold_sign_in=abc", "abc"},
      {"a=1; tallyhold_sign_in=abc; b=2", "abc"},
      {"a=1;tallyhold_sign_in = abc ", "abc"},
      {"x_tallyhold_sign_in=abc; tallyhold_sign_in_x=def", ""},
      {"tallyhold_sign_in=first; tallyhold_sign_in=second", "first"},
      {"tallyhold_sign_in; other", ""},
      {"tallyhold_sign_in=", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(oidc::cookie_value(c.header, "tallyhold_sign_in"), c.value) << c.header;
}

// A published pair shows that the challenge is the standard one, which comparing the client's own
// values with each other cannot do.
TEST(PendingSignIns, ChallengeIsTheRfcExample) {
  // RFC 7636, appendix B.
  EXPECT_EQ(oidc::s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// The provider as the client sees it through the network stand-in.
struct FakeProvider {
  // Acceptable as it stands; tests change or remove one member to have it refused.
  json discovery = {{"issuer", "https://id.example"},
                    {"authorization_endpoint", "https://id.example/auth"},
                    {"token_endpoint", "https://id.example/token"},
                    {"jwks_uri", "https://id.example/jwks"},
                    {"code_challenge_methods_supported", {"S256"}}};
  // The modulus is only three bytes, so no signature passes with this key. Tests that expect a
  // sign-in to succeed put real keys here first.
  json keys = {
      {"keys", json::array({{{"kty", "RSA"}, {"kid", "k1"}, {"n", "AQAB"}, {"e", "AQAB"}}})}};
  // What the token address answers with. It is read at the time of the exchange, so a test can set
  // it after the sign-in has started.
  std::string id_token;
  // The two counters are how tests see whether the client used what it had kept or fetched again.
  int discovery_fetches = 0;
  int key_fetches = 0;
  std::vector<FetchRequest> token_requests;

  // The function keeps a pointer to this object, so the provider must outlive the client that uses
  // it and stay where it is. Later changes to the fields show in the next reply.
  oidc::Fetcher fetcher() {
    return [this](const FetchRequest& request) -> FetchReply {
      if (request.url.ends_with("/.well-known/openid-configuration")) {
        ++discovery_fetches;
        return {200, "application/json", discovery.dump()};
      }
      if (request.url == "https://id.example/jwks") {
        ++key_fetches;
        return {200, "application/json", keys.dump()};
      }
      if (request.url == "https://id.example/token") {
        token_requests.push_back(request);
        return {200, "application/json", json{{"id_token", id_token}}.dump()};
      }
      // An address outside the three above gets an error and no reply, so a client that asks
      // elsewhere cannot go on unnoticed.
      throw FetchError("unexpected address");
    };
  }
};

// The space in the client id and the colon in the secret both change when encoded, so leaving that
// step out would show in the link or in the Basic header.
OidcSettings settings() {
  return {"https://id.example", "clan client", "se:cret",
          "https://clan.example/api/v1/auth/google/callback"};
}

TEST(OidcClient, StartsWithPkceAndCachesTheDiscovery) {
  TestStore store;
  FakeProvider provider;
  // Declared after the store and the provider, so it is destroyed before them and its references
  // stay good.
  oidc::OidcClient client(settings(), *store, provider.fetcher());
  auto started = client.start("https://clan.example/auth/callback");
  std::string first = started.address;
  EXPECT_EQ(first.find(started.browser_key), std::string::npos);  // the cookie stays off the link
  client.start("https://clan.example/auth/callback");
  // Two starts and one fetch: the second start used the document kept from the first.
  EXPECT_EQ(provider.discovery_fetches, 1);
  auto url = parse_url(first);
  ASSERT_TRUE(url);
  // The comparison ends at "state=" because what follows differs for each sign-in.
  EXPECT_TRUE(
      first.starts_with("https://id.example/auth?response_type=code&client_id=clan%20client&"
                        "redirect_uri=https%3A%2F%2Fclan.example%2Fapi%2Fv1%2Fauth%2Fgoogle%"
                        "2Fcallback&scope=openid%20email%20profile&state="))
      << first;
  EXPECT_NE(first.find("&code_challenge_method=S256"), std::string::npos);
}

// Each row spoils one thing the client depends on. Over plain http, for instance, the code and the
// client secret would travel unencrypted.
TEST(OidcClient, RefusesADiscoveryDocumentThatIsNotTheIssuers) {
  TestStore store;
  struct Case {
    const char* name;
    json change;
  } cases[] = {
      {"another issuer", {{"issuer", "https://evil.example"}}},
      {"plain http endpoint", {{"token_endpoint", "http://id.example/token"}}},
      {"no key address", {{"jwks_uri", nullptr}}},
      {"no S256", {{"code_challenge_methods_supported", {"plain"}}}},
  };
  for (const auto& c : cases) {
    // A new provider and a new client for each row, since a client keeps the discovery document it
    // has fetched.
    FakeProvider provider;
    for (auto& [key, value] : c.change.items()) {
      if (value.is_null()) {
        provider.discovery.erase(key);
      } else {
        provider.discovery[key] = value;
      }
    }
    oidc::OidcClient client(settings(), *store, provider.fetcher());
    // The document is first needed to build the link, so the refusal comes at the start, before a
    // browser is sent anywhere.
    EXPECT_THROW(client.start("https://clan.example/auth/callback"), oidc::ProviderUnavailable)
        << c.name;
  }
}

// Runs one sign-in whose ID token names `key_id`; returns why it was refused.
std::string refusal_for(oidc::OidcClient& client, FakeProvider& provider,
                        const std::string& key_id) {
  // The signature is three fixed bytes and never fits, so the reason shows how far the client got:
  // a wrong signature means that the named key was found, while an unpublished key stops it
  // earlier.
  provider.id_token =
      part({{"alg", "RS256"}, {"kid", key_id}}) + "." + part({{"sub", "1"}}) + ".AQID";
  auto started = client.start("https://clan.example/auth/callback");
  const std::string& url = started.address;
  // Six is the length of "state="; the value runs up to the next "&". Reading it from the link
  // does what a provider's return would do.
  auto state_at = url.find("state=") + 6;
  auto pending =
      client.take(url.substr(state_at, url.find('&', state_at) - state_at), started.browser_key);
  if (!pending) return "no pending sign-in";
  try {
    client.finish(*pending, "the code");
  } catch (const oidc::SignInRefused& error) {
    return error.what();
  }
  return "accepted";
}

TEST(OidcClient, FetchesTheKeysAgainForAnUnknownKeyIdButNotOnEveryToken) {
  TestStore store;
  FakeProvider provider;
  // The 100ms is how long the client waits after fetching the keys before an unknown id may make
  // it fetch them again.
  oidc::OidcClient client(settings(), *store, provider.fetcher(), 100ms);
  EXPECT_EQ(refusal_for(client, provider, "k1"), "the ID token's signature is wrong");
  EXPECT_EQ(provider.key_fetches, 1);
  EXPECT_EQ(refusal_for(client, provider, "k1"), "the ID token's signature is wrong");
  EXPECT_EQ(provider.key_fetches, 1);  // cached

  // The provider rotates its keys: an unknown id fetches them again.
  provider.keys["keys"].push_back({{"kty", "RSA"}, {"kid", "k2"}, {"n", "AQAB"}, {"e", "AQAB"}});
  // Longer than the 100ms given above; without the pause the client would not fetch again and
  // would refuse k2 as unpublished.
  std::this_thread::sleep_for(150ms);
  // A wrong signature, and not an unknown key, is the reason here, so the new key was found in the
  // second fetch.
  EXPECT_EQ(refusal_for(client, provider, "k2"), "the ID token's signature is wrong");
  EXPECT_EQ(provider.key_fetches, 2);
  // An id nobody publishes is refused, and asking again at once fetches nothing.
  EXPECT_EQ(refusal_for(client, provider, "forged"),
            "the ID token names a key the provider does not publish");
  EXPECT_EQ(refusal_for(client, provider, "forged"),
            "the ID token names a key the provider does not publish");
  // Both forged ids came right after the fetch for k2, so tokens with made-up ids cannot make the
  // client ask the provider each time.
  EXPECT_EQ(provider.key_fetches, 2);

  // The code exchange: the verifier and HTTP Basic with both parts form-encoded.
  ASSERT_FALSE(provider.token_requests.empty());
  const auto& exchange = provider.token_requests.front();
  EXPECT_EQ(exchange.method, "POST");
  EXPECT_TRUE(exchange.body.starts_with("grant_type=authorization_code&code=the%20code&"))
      << exchange.body;
  EXPECT_NE(exchange.body.find("&code_verifier="), std::string::npos);
  // Stops here unless there is exactly one header, because the next check reads the first.
  ASSERT_EQ(exchange.headers.size(), 1u);
  // base64("clan%20client:se%3Acret")
  EXPECT_EQ(exchange.headers[0].second, "Basic Y2xhbiUyMGNsaWVudDpzZSUzQWNyZXQ=");
}

// A whole sign-in whose provider signs its ID token with `signer`: the good
// claims (with the nonce the client sent) and `header` merged with the case's
// changes (null removes). Returns "accepted" or why it was refused.
std::string signed_sign_in(FakeProvider& provider, const TestKey& signer, const json& header,
                           const json& claim_changes) {
  // A store and a client of its own for each call, so keys kept from an earlier case cannot decide
  // this one. The provider's keys must be set before the call.
  TestStore store;
  oidc::OidcClient client(settings(), *store, provider.fetcher());
  auto started = client.start("https://clan.example/auth/callback");
  auto query_value = [&](const std::string& name) {
    // Skips the name together with its "&" and "=": for "state" that is 5 + 2 = 7 characters. The
    // leading "&" keeps a name from matching the end of a longer one, but also means that the
    // first parameter after "?" is not found.
    auto at = started.address.find("&" + name + "=") + name.size() + 2;
    return started.address.substr(at, started.address.find('&', at) - at);
  };
  // finish takes no time from its caller, so the claims are dated by the real clock; fixed dates
  // would run out.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  json claims = {{"iss", "https://id.example"},
                 {"aud", "clan client"},
                 {"sub", "42"},
                 {"iat", now},
                 {"exp", now + 600},
                 {"nonce", query_value("nonce")},
                 {"email", "a@clan.example"},
                 {"email_verified", true}};
  for (auto& [key, value] : claim_changes.items()) {
    if (value.is_null()) {
      claims.erase(key);
    } else {
      claims[key] = value;
    }
  }
  // Signed only now because the claims carry the nonce, which exists once the client has started.
  provider.id_token = signer.token(header, claims);
  auto pending = client.take(query_value("state"), started.browser_key);
  if (!pending) return "no pending sign-in";
  try {
    auto identity = client.finish(*pending, "the code");
    // Compares the address too, so "accepted" also says that the identity came from these claims.
    return identity.email == "a@clan.example" ? "accepted" : "another identity";
  } catch (const oidc::SignInRefused& error) {
    return error.what();
  }
}

TEST(OidcClient, VerifiesTheIdTokenAgainstEachKeyThatFits) {
  TestStore store;
  const TestKey& signer = provider_key();
  const TestKey other(2048);
  const json rs256 = {{"alg", "RS256"}, {"kid", "k1"}};
  // When two keys share an id the client must try both, whichever comes first. A key under another
  // id is not tried, although it would verify the signature. A token without an id is checked
  // against the keys that suit its algorithm.
  struct Case {
    const char* name;
    json keys;
    json header;
    json claims;  // changes to the good claims
    // The reason is compared word for word, so a row shows which rule stopped the token and not
    // just that one did.
    std::string outcome;
  } cases[] = {
      {"the provider's key", {signer.jwk("k1")}, rs256, {}, "accepted"},
      {"one id for two keys, the signer first",
       {signer.jwk("k1"), other.jwk("k1")},
       rs256,
       {},
       "accepted"},
      {"one id for two keys, the signer last",
       {other.jwk("k1"), signer.jwk("k1")},
       rs256,
       {},
       "accepted"},
      {"the signer under another id",
       {other.jwk("k1"), signer.jwk("k2")},
       rs256,
       {},
       "the ID token's signature is wrong"},
      {"no key id, one key that fits", {signer.jwk("k1")}, {{"alg", "RS256"}}, {}, "accepted"},
      {"a critical extension",
       {signer.jwk("k1")},
       {{"alg", "RS256"}, {"kid", "k1"}, {"crit", {"exp"}}, {"exp", 1}},
       {},
       "the ID token depends on extensions this service lacks"},
      {"issued to another client",
       {signer.jwk("k1")},
       rs256,
       {{"azp", "someone else"}},
       "the token was given to another client"},
      {"expired", {signer.jwk("k1")}, rs256, {{"exp", 1000}}, "the token has expired"},
  };
  for (const auto& c : cases) {
    FakeProvider provider;
    // Replaces the whole set, so the small default key plays no part.
    provider.keys = {{"keys", c.keys}};
    EXPECT_EQ(signed_sign_in(provider, signer, c.header, c.claims), c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace tallyhold
