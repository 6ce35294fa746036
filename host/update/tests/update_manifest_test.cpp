/*
 * Feeds endpoint answers, as a status and a body, to read_check_reply and compares what comes
 * back: no update, an offer or an UpdateError. check folds those three results into one Outcome,
 * so a table of cases can state what an answer must lead to. Two of the later tests call
 * read_check_reply directly, as they look at what Outcome leaves out: the offer's platform keys
 * and the JSON that describe_offer builds from it. No server, disk or signing key takes part.
 */
#include "update/update_manifest.h"

#include <gtest/gtest.h>

#include "update/platform_target.h"
#include "update/update_error.h"

namespace tallyhold::update {
namespace {

using nlohmann::json;

// The version each reply is weighed against: 0.6.1 is newer, 0.6.0+7 counts as equal and
// 0.6.0-rc.2 as older, since a pre-release ranks below its release. The parse result is
// dereferenced at once, so the literal must be a valid version.
const SemanticVersion kRunning = *parse_semantic_version("0.6.0");

// One of three shapes. All defaults means no update; offered with a version and a url means an
// offer; a non-empty error means the reply was refused. A case can therefore write {} for no
// update.
struct Outcome {
  bool offered = false;
  std::string version;
  std::string url;
  std::string error;
};

// Keys are tried in the order given, and the default is the Linux build's, so cases that leave
// them out must use linux-x86_64-bin or linux-x86_64 to have an entry found under platforms.
Outcome check(long status, const std::string& body,
              const std::vector<std::string>& keys = platform_keys(kLinuxTarget)) {
  // Catches only UpdateError, so a JSON library exception that slipped out of the reader would
  // fail the test instead of passing as a refusal.
  try {
    const auto offer = read_check_reply(status, body, kRunning, keys);
    if (!offer) return {};
    return {true, to_string(offer->manifest.version), offer->installer.url, ""};
  } catch (const UpdateError& failure) {
    return {false, "", "", failure.what()};
  }
}

// Returns JSON text, not a json value, because the callers splice it into raw strings.
// read_check_reply is given no public key, so these tests cover finding a signature and not
// verifying it.
std::string entry(const char* url, const char* signature = "c2ln") {
  return json{{"url", url}, {"signature", signature}}.dump();
}

// The order is the lookup order, so swapping the two would make the plain entry win where a
// manifest has both. The parentheses around each vector keep the commas in its braces from
// splitting the macro's arguments.
TEST(PlatformKeys, QualifiedKeyFirstThenPlain) {
  EXPECT_EQ(platform_keys(kLinuxTarget),
            (std::vector<std::string>{"linux-x86_64-bin", "linux-x86_64"}));
  EXPECT_EQ(platform_keys(kWindowsTarget),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
}

TEST(UpdateManifest, FollowsTheRulesOfTheEndpointsAnswer) {
  const auto linux_bin = entry("https://u.test/bin");
  const auto linux_plain = entry("https://u.test/plain");
  const auto windows = entry("https://u.test/setup.exe");
  struct Case {
    const char* name;
    long status;
    std::string body;
    Outcome expected;
  };
  // The cases also pin the order of the steps. The status comes first: 204 ends the check whatever
  // the body holds, and a 500 fails even with a readable one. A bad pub_date fails at 0.5.0, so
  // the date is checked before the version comparison settles the matter, while 0.5.0 with empty
  // platforms passes as no update, so a missing installer matters only for a newer version. With
  // both url and signature absent, the url is the one named.
  const Case cases[] = {
      {"204 means no update", 204, "", {}},
      {"204 ignores any body", 204, "not json", {}},
      {"a server error",
       500,
       R"({"version":"9.9.9"})",
       {false, "", "", "no valid release could be fetched (status 500)"}},
      {"not found", 404, "", {false, "", "", "no valid release could be fetched (status 404)"}},
      {"a redirect that was not followed",
       302,
       "",
       {false, "", "", "no valid release could be fetched (status 302)"}},
      {"plain key only",
       200,
       R"({"version":"0.6.1","platforms":{"linux-x86_64":)" + linux_plain + "}}",
       {true, "0.6.1", "https://u.test/plain", ""}},
      {"both keys: the qualified one wins",
       200,
       R"({"version":"0.6.1","platforms":{"linux-x86_64":)" + linux_plain +
           R"(,"linux-x86_64-bin":)" + linux_bin + "}}",
       {true, "0.6.1", "https://u.test/bin", ""}},
      {"neither key",
       200,
       R"({"version":"0.6.1","platforms":{"windows-x86_64-nsis":)" + windows + "}}",
       {false, "", "",
        "the update offers no installer for this platform (looked for linux-x86_64-bin, "
        "linux-x86_64)"}},
      {"an empty platforms object",
       200,
       R"({"version":"0.6.1","platforms":{}})",
       {false, "", "",
        "the update offers no installer for this platform (looked for linux-x86_64-bin, "
        "linux-x86_64)"}},
      {"url and signature without platforms",
       200,
       R"({"version":"0.6.1","url":"https://u.test/one","signature":"c2ln"})",
       {true, "0.6.1", "https://u.test/one", ""}},
      {"no url without platforms",
       200,
       R"({"version":"0.6.1","signature":"c2ln"})",
       {false, "", "", "the `url` field was not set on the updater response"}},
      {"no signature without platforms",
       200,
       R"({"version":"0.6.1","url":"https://u.test/one"})",
       {false, "", "", "the `signature` field was not set on the updater response"}},
      {"neither without platforms",
       200,
       R"({"version":"0.6.1"})",
       {false, "", "", "the `url` field was not set on the updater response"}},
      {"a platform entry without signature",
       200,
       R"({"version":"0.6.1","platforms":{"linux-x86_64":{"url":"https://u.test/x"}}})",
       {false, "", "", "the `signature` field was not set on the updater response"}},
      {"platforms beside url: platforms win",
       200,
       R"({"version":"0.6.1","url":"https://u.test/top","signature":"c2ln","platforms":{"linux-x86_64":)" +
           linux_plain + "}}",
       {true, "0.6.1", "https://u.test/plain", ""}},
      {"null platforms count as absent",
       200,
       R"({"version":"0.6.1","platforms":null,"url":"https://u.test/one","signature":"c2ln"})",
       {true, "0.6.1", "https://u.test/one", ""}},
      {"version under `name`",
       200,
       R"({"name":"v0.7.0","url":"https://u.test/one","signature":"c2ln"})",
       {true, "0.7.0", "https://u.test/one", ""}},
      {"`version` wins over `name`",
       200,
       R"({"version":"0.6.0","name":"9.0.0","url":"https://u.test/one","signature":"c2ln"})",
       {}},
      {"a leading v is removed",
       200,
       R"({"version":"v0.6.1","url":"https://u.test/one","signature":"c2ln"})",
       {true, "0.6.1", "https://u.test/one", ""}},
      {"the same version is no update",
       200,
       R"({"version":"0.6.0","url":"https://u.test/one","signature":"c2ln"})",
       {}},
      {"the same version with a v is no update",
       200,
       R"({"version":"v0.6.0","url":"https://u.test/one","signature":"c2ln"})",
       {}},
      {"a pre-release of the running version is no update",
       200,
       R"({"version":"0.6.0-rc.2","url":"https://u.test/one","signature":"c2ln"})",
       {}},
      {"an older version is no update",
       200,
       R"({"version":"0.5.9","url":"https://u.test/one","signature":"c2ln"})",
       {}},
      {"same version with other build metadata is no update",
       200,
       R"({"version":"0.6.0+7","url":"https://u.test/one","signature":"c2ln"})",
       {}},
      {"a pre-release of a newer version is offered",
       200,
       R"({"version":"0.6.1-rc.1","url":"https://u.test/one","signature":"c2ln"})",
       {true, "0.6.1-rc.1", "https://u.test/one", ""}},
      {"an older version needs no installer entry",
       200,
       R"({"version":"0.5.0","platforms":{}})",
       {}},
      {"no version",
       200,
       R"({"url":"https://u.test/one","signature":"c2ln"})",
       {false, "", "", "the update manifest names no version"}},
      {"a version that is not text",
       200,
       R"({"version":61,"url":"https://u.test/one","signature":"c2ln"})",
       {false, "", "", "the update manifest's `version` is not text"}},
      {"not a semantic version",
       200,
       R"({"version":"0.6","url":"https://u.test/one","signature":"c2ln"})",
       {false, "", "", "the update manifest's version is not a semantic version: 0.6"}},
      {"a valid pub_date",
       200,
       R"({"version":"0.6.1","pub_date":"2026-03-01T12:00:00Z","url":"https://u.test/one","signature":"c2ln"})",
       {true, "0.6.1", "https://u.test/one", ""}},
      {"an invalid pub_date",
       200,
       R"({"version":"0.6.1","pub_date":"2026-03-01 12:00","url":"https://u.test/one","signature":"c2ln"})",
       {false, "", "",
        "the update manifest's pub_date is not an RFC 3339 date-time: 2026-03-01 12:00"}},
      {"an invalid pub_date fails even without an update",
       200,
       R"({"version":"0.5.0","pub_date":"yesterday","url":"https://u.test/one","signature":"c2ln"})",
       {false, "", "", "the update manifest's pub_date is not an RFC 3339 date-time: yesterday"}},
      {"notes that are not text",
       200,
       R"({"version":"0.6.1","notes":["x"],"url":"https://u.test/one","signature":"c2ln"})",
       {false, "", "", "the update manifest's `notes` is not text"}},
      {"members not listed are ignored",
       200,
       R"({"version":"0.6.1","url":"https://u.test/one","signature":"c2ln","x":[1,{}],"mandatory":true})",
       {true, "0.6.1", "https://u.test/one", ""}},
      {"not JSON", 200, "<html>", {false, "", "", "the update manifest is not JSON"}},
      {"an empty body", 200, "", {false, "", "", "the update manifest is not JSON"}},
      {"a JSON array", 200, "[]", {false, "", "", "the update manifest is not a JSON object"}},
      {"platforms that are not an object",
       200,
       R"({"version":"0.6.1","platforms":[]})",
       {false, "", "", "the update manifest's `platforms` is not an object"}},
      {"a plain-HTTP installer",
       200,
       R"({"version":"0.6.1","url":"http://u.test/one","signature":"c2ln"})",
       {false, "", "", "updates are downloaded over HTTPS only, not from http://u.test/one"}},
      {"an installer address without a host",
       200,
       R"({"version":"0.6.1","url":"https:///one","signature":"c2ln"})",
       {false, "", "", "updates are downloaded over HTTPS only, not from https:///one"}},
      {"a 201 reads the body like a 200",
       201,
       R"({"version":"0.6.1","url":"HTTPS://u.test/one","signature":"c2ln"})",
       {true, "0.6.1", "HTTPS://u.test/one", ""}},
  };
  // Each field is checked with EXPECT and the case's name, so one wrong case does not hide the
  // others and the output says which it was.
  for (const auto& c : cases) {
    const auto got = check(c.status, c.body);
    EXPECT_EQ(got.offered, c.expected.offered) << c.name;
    EXPECT_EQ(got.version, c.expected.version) << c.name;
    EXPECT_EQ(got.url, c.expected.url) << c.name;
    EXPECT_EQ(got.error, c.expected.error) << c.name;
  }
}

// A signature may name only the key whose entry was chosen. With both entries present that is
// linux-x86_64-bin alone, and with the plain entry only it is linux-x86_64. A manifest without
// platforms does not say which key it serves, so both of the build's keys are allowed.
TEST(UpdateManifest, TheOfferNamesTheKeysItsSignatureMayName) {
  const auto keys_of = [](const std::string& body) {
    // The result is dereferenced without a test, so a body passed here must offer something newer
    // than 0.6.0.
    return read_check_reply(200, body, kRunning, platform_keys(kLinuxTarget))->platform_keys;
  };
  const auto bin = entry("https://u.test/bin");
  const auto plain = entry("https://u.test/plain");
  EXPECT_EQ(keys_of(R"({"version":"0.6.1","platforms":{"linux-x86_64":)" + plain +
                    R"(,"linux-x86_64-bin":)" + bin + "}}"),
            std::vector<std::string>{"linux-x86_64-bin"});
  EXPECT_EQ(keys_of(R"({"version":"0.6.1","platforms":{"linux-x86_64":)" + plain + "}}"),
            std::vector<std::string>{"linux-x86_64"});
  EXPECT_EQ(keys_of(R"({"version":"0.6.1","url":"https://u.test/one","signature":"c2ln"})"),
            (std::vector<std::string>{"linux-x86_64-bin", "linux-x86_64"}));
}

TEST(UpdateManifest, WindowsBuildsPickTheSetupProgramKeyFirst) {
  // The plain key stands first in the body, so the setup program can win only through the order of
  // platform_keys.
  const auto body = R"({"version":"0.6.1","platforms":{"windows-x86_64":)" +
                    entry("https://u.test/plain.msi") + R"(,"windows-x86_64-nsis":)" +
                    entry("https://u.test/setup.exe") + "}}";
  EXPECT_EQ(check(200, body, platform_keys(kWindowsTarget)).url, "https://u.test/setup.exe");
}

TEST(UpdateManifest, DescribesTheOfferWithTheManifestAsReceived) {
  // The v before the version and the unlisted member extra show the difference between the two
  // copies: the description's own version is normalised to 0.6.1, while its manifest member equals
  // the whole parsed body, v0.6.1 and extra included.
  const std::string body =
      R"({"version":"v0.6.1","notes":"Faster inventory","pub_date":"2026-03-01T12:00:00Z",)"
      R"("url":"https://u.test/one","signature":"c2ln","extra":{"kept":true}})";
  const auto offer = read_check_reply(200, body, kRunning, platform_keys(kLinuxTarget));
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(describe_offer(4, kRunning, *offer), (json{{"rid", 4},
                                                       {"currentVersion", "0.6.0"},
                                                       {"version", "0.6.1"},
                                                       {"date", "2026-03-01T12:00:00Z"},
                                                       {"notes", "Faster inventory"},
                                                       {"manifest", json::parse(body)}}));

  const auto bare =
      read_check_reply(200, R"({"version":"1.0.0","url":"https://u.test/one","signature":"c2ln"})",
                       kRunning, platform_keys(kLinuxTarget));
  const auto described = describe_offer(1, kRunning, *bare);
  // A missing date or note is described as null and not left out. described is const, and
  // operator[] on a const json object needs the member to exist.
  EXPECT_EQ(described["date"], json(nullptr));
  EXPECT_EQ(described["notes"], json(nullptr));
}

}  // namespace
}  // namespace tallyhold::update
