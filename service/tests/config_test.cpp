/*
 * Checks how command-line arguments and environment variables become a Config, or a refusal with a
 * message and an exit code. The environment is a plain map handed to the parser as a lookup
 * function, so the real one plays no part and a test states all the variables it depends on. A
 * parse result is read in one of two ways: its config is set, or it is not and message and
 * exit_code explain why. Settings that depend on the port, such as return addresses and the
 * service's own origin, are asked of the Config through methods after parsing. Secrets are read
 * from temporary files, and the refusals that involve them are also searched for the secret's
 * text.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tallyhold {
namespace {

// Stands in for the process environment.
struct Environment {
  std::map<std::string, std::string> values;
  // The function returned captures this, so it may be called only while the Environment is alive.
  EnvironmentLookup lookup() const {
    return [this](const char* name) -> std::optional<std::string> {
      auto found = values.find(name);
      // A variable that is not in the map gives nullopt, which differs from one set to an empty
      // string.
      return found == values.end() ? std::nullopt : std::optional(found->second);
    };
  }
};

// A temporary passed as env, the default one included, lives until the end of the full expression
// that calls parse, so the lookup stays valid during parsing.
ParsedArguments parse(const std::vector<std::string>& args, const Environment& env = {}) {
  return parse_arguments(args, env.lookup());
}

TEST(Config, DefaultsWithNothingGiven) {
  // HOME is the only variable given, and the database path expected below is built from it.
  Environment env{{{"HOME", "/home/pilot"}}};
  auto parsed = parse({}, env);
  ASSERT_TRUE(parsed.config);
  // A reference into parsed, which therefore has to stay in scope.
  const Config& c = *parsed.config;
  EXPECT_EQ(c.listen_host, "127.0.0.1");
  EXPECT_EQ(c.listen_port, 8787);
  EXPECT_EQ(c.db, "/home/pilot/.local/share/tallyhold/tallyhold.sqlite");
  EXPECT_FALSE(c.ui_dir);
  EXPECT_FALSE(c.dev_signin);
  EXPECT_FALSE(c.releases_dir);
  EXPECT_FALSE(c.tls());
  EXPECT_FALSE(c.connections_per_client);
  // Built from the listening host and port, with http because no certificate is set.
  EXPECT_EQ(c.own_origin(), "http://127.0.0.1:8787");
  // The app's own origin is allowed although no origin was configured.
  EXPECT_TRUE(c.origin_allowed("tallyhold://app"));
  EXPECT_TRUE(c.origin_allowed("http://127.0.0.1:8787"));
  EXPECT_FALSE(c.origin_allowed("http://localhost:8787"));
}

TEST(Config, FlagsWinOverTheEnvironment) {
  // The interface folder has to exist, as the refusal of "/no/such/folder" further down shows, so
  // a folder sure to be present is used.
  auto tmp = std::filesystem::temp_directory_path().string();
  Environment env{{{"TALLYHOLD_LISTEN", "0.0.0.0:9000"},
                   {"TALLYHOLD_DB", "/env/db.sqlite"},
                   {"TALLYHOLD_ORIGINS", "https://a.example, https://b.example"},
                   {"TALLYHOLD_ADMINS", "x@example.org"},
                   {"TALLYHOLD_UI", tmp},
                   {"TALLYHOLD_MAX_CONNECTIONS_PER_CLIENT", "7"},
                   {"TALLYHOLD_REPLY_CACHE_MIB", "0"}}};
  auto from_env = parse({}, env);
  ASSERT_TRUE(from_env.config) << from_env.message;
  EXPECT_EQ(from_env.config->listen_host, "0.0.0.0");
  EXPECT_EQ(from_env.config->listen_port, 9000);
  EXPECT_EQ(from_env.config->db, "/env/db.sqlite");
  // The variable holds a comma-separated list, and the space after the comma is dropped.
  EXPECT_EQ(from_env.config->origins,
            (std::vector<std::string>{"https://a.example", "https://b.example"}));
  EXPECT_EQ(from_env.config->admins, std::vector<std::string>{"x@example.org"});
  EXPECT_FALSE(from_env.config->dev_signin);
  EXPECT_EQ(from_env.config->ui_dir, std::filesystem::path(tmp));
  EXPECT_EQ(from_env.config->connections_per_client, 7u);
  // 0 is a valid cache size, unlike 0 connections per client, which is refused.
  EXPECT_EQ(from_env.config->reply_cache_mib, 0u) << "0 turns the reply cache off";

  // Mixes the two spellings, "--flag value" and "--flag=value", and repeats the flags that build
  // lists. The same environment is passed again, so each value that differs shows the flag
  // winning.
  auto flags = parse(
      {"--listen", "127.0.0.1:0", "--db=/flag/db.sqlite", "--origin", "https://c.example/",
       "--origin", "http://localhost:5173", "--admin", "y@example.org", "--admin=z@example.org",
       "--max-connections-per-client=250", "--reply-cache-mib", "512"},
      env);
  ASSERT_TRUE(flags.config) << flags.message;
  EXPECT_EQ(flags.config->listen_port, 0);
  EXPECT_EQ(flags.config->db, "/flag/db.sqlite");
  EXPECT_EQ(flags.config->origins,
            (std::vector<std::string>{"https://c.example", "http://localhost:5173"}));
  EXPECT_EQ(flags.config->admins, (std::vector<std::string>{"y@example.org", "z@example.org"}));
  // Administrators are matched without regard to case.
  EXPECT_TRUE(flags.config->is_admin("Z@Example.org"));
  // Named only in the environment, whose list the --admin flags replaced.
  EXPECT_FALSE(flags.config->is_admin("x@example.org"));
  EXPECT_TRUE(flags.config->origin_allowed("http://localhost:5173"));
  EXPECT_EQ(flags.config->connections_per_client, 250u);
  EXPECT_EQ(flags.config->reply_cache_mib, 512u);

  // Parsed separately, because the environment above names administrators and the development
  // sign-in is refused beside them.
  auto dev = parse({}, Environment{{{"TALLYHOLD_DEV_SIGNIN", "1"}}});
  ASSERT_TRUE(dev.config) << dev.message;
  EXPECT_TRUE(dev.config->dev_signin);
  // The default size when neither a flag nor a variable gives one.
  EXPECT_EQ(dev.config->reply_cache_mib, 64u);
}

// The development sign-in signs in any address without a password: only on
// a loopback address, and never beside platform administrators.
TEST(Config, DevelopmentSignInOnlyOnLoopbackWithoutAdministrators) {
  // One combination of flags and variables, with a word that the refusal has to contain.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{"--dev-signin"}, {}, ""},
      {{"--dev-signin", "--listen", "127.0.0.1:0"}, {}, ""},
      {{"--dev-signin", "--listen", "127.3.4.5:8787"}, {}, ""},
      {{"--dev-signin", "--listen", "[::1]:8787"}, {}, ""},
      {{"--dev-signin", "--listen", "localhost:8787"}, {}, ""},
      {{"--dev-signin", "--tls-cert", "/etc/hostname", "--tls-key", "/etc/hostname"}, {}, ""},
      {{"--admin", "boss@example.org", "--listen", "0.0.0.0:8787"}, {}, ""},
      {{"--dev-signin", "--admin", "boss@example.org"}, {}, "--admin"},
      {{"--dev-signin"}, {{"TALLYHOLD_ADMINS", "boss@example.org"}}, "TALLYHOLD_ADMINS"},
      {{"--admin", "boss@example.org"}, {{"TALLYHOLD_DEV_SIGNIN", "1"}}, "--admin"},
      {{"--dev-signin", "--listen", "0.0.0.0:8787"}, {}, "loopback"},
      {{"--dev-signin", "--listen", "[::]:8787"}, {}, "loopback"},
      {{"--dev-signin", "--listen", "192.168.1.20:8787"}, {}, "loopback"},
      {{"--dev-signin", "--listen", "tallyhold.example.org:443"}, {}, "loopback"},
      {{}, {{"TALLYHOLD_DEV_SIGNIN", "1"}, {"TALLYHOLD_LISTEN", "10.0.0.1:80"}}, "loopback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
    auto parsed = parse(c.args, Environment{c.env});
    // A config alone settles the accepted cases; the message is printed only to explain a failure.
    if (c.refusal.empty()) {
      EXPECT_TRUE(parsed.config) << parsed.message;
      continue;
    }
    EXPECT_FALSE(parsed.config);
    EXPECT_EQ(parsed.exit_code, 2);
    // The message has to name the sign-in and also what it clashes with, so the operator sees both
    // sides.
    EXPECT_NE(parsed.message.find("--dev-signin"), std::string::npos) << parsed.message;
    EXPECT_NE(parsed.message.find(c.refusal), std::string::npos) << parsed.message;
  }
}

TEST(Config, BadValuesStopWithAMessage) {
  // One wrong setting and the name its message has to contain.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string mentions;
  };
  // The numeric cases sit just outside the limits or are not whole numbers: port 70000 is above
  // 65535, "12abc" and "64M" have text after the digits. A bad variable is mostly reported under
  // the flag's name, but TALLYHOLD_DEV_SIGNIN under its own. Some settings are wrong for want of
  // another: a certificate without its key names --tls-key, a metrics token without an operations
  // address names --operations-listen.
  const std::vector<Case> cases = {
      {{"--bogus"}, {}, "--bogus"},
      {{"--listen"}, {}, "--listen"},
      {{"--listen", "8787"}, {}, "--listen"},
      {{"--listen", "127.0.0.1:70000"}, {}, "--listen"},
      {{"--listen", "127.0.0.1:http"}, {}, "--listen"},
      {{"--origin", "ftp://x.example"}, {}, "--origin"},
      {{"--origin", "https://x.example/path"}, {}, "--origin"},
      {{"--admin", "nobody"}, {}, "--admin"},
      {{"--ui", "/no/such/folder"}, {}, "--ui"},
      {{"--releases", "/no/such/folder"}, {}, "--releases"},
      {{"--tls-cert", "/etc/hostname"}, {}, "--tls-key"},
      {{"--dev-signin=maybe"}, {}, "--dev-signin"},
      {{}, {{"TALLYHOLD_DEV_SIGNIN", "perhaps"}}, "TALLYHOLD_DEV_SIGNIN"},
      {{}, {{"TALLYHOLD_LISTEN", "nowhere"}}, "--listen"},
      {{"--max-connections-per-client", "0"}, {}, "--max-connections-per-client"},
      {{"--max-connections-per-client", "-4"}, {}, "--max-connections-per-client"},
      {{"--max-connections-per-client", "12abc"}, {}, "--max-connections-per-client"},
      {{"--max-connections-per-client", "1000001"}, {}, "--max-connections-per-client"},
      {{}, {{"TALLYHOLD_MAX_CONNECTIONS_PER_CLIENT", "lots"}}, "--max-connections-per-client"},
      {{"--reply-cache-mib", "-1"}, {}, "--reply-cache-mib"},
      {{"--reply-cache-mib", "65537"}, {}, "--reply-cache-mib"},
      {{}, {{"TALLYHOLD_REPLY_CACHE_MIB", "64M"}}, "--reply-cache-mib"},
      {{"--operations-listen", "9787"}, {}, "--operations-listen"},
      {{}, {{"TALLYHOLD_OPERATIONS_LISTEN", "[::1]"}}, "--operations-listen"},
      {{"--metrics-token-file", "/etc/hostname"}, {}, "--operations-listen"},
      {{"--operations-listen", "127.0.0.1:0", "--metrics-token-file", "/no/such/file"},
       {},
       "--metrics-token-file"},
      {{"--access-log", "xml"}, {}, "--access-log"},
      {{}, {{"TALLYHOLD_ACCESS_LOG", "JSON lines"}}, "--access-log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    auto parsed = parse(c.args, Environment{c.env});
    EXPECT_FALSE(parsed.config);
    // Any code but zero is accepted here, so that a refusal cannot be taken for the result of
    // --help.
    EXPECT_NE(parsed.exit_code, 0);
    EXPECT_NE(parsed.message.find(c.mentions), std::string::npos) << parsed.message;
  }
}

TEST(Config, HelpListsEveryFlag) {
  auto parsed = parse({"--help"});
  // Help gives no config either, as a refusal does; the exit code 0 is what tells them apart.
  EXPECT_FALSE(parsed.config);
  EXPECT_EQ(parsed.exit_code, 0);
  // A flag added to the parser has to be added here by hand, or its missing help text goes
  // unnoticed.
  for (const std::string flag : {"--listen",
                                 "--db",
                                 "--ui",
                                 "--origin",
                                 "--admin",
                                 "--dev-signin",
                                 "--releases",
                                 "--tls-cert",
                                 "--tls-key",
                                 "TALLYHOLD_ORIGINS",
                                 "--oidc-client-id",
                                 "--oidc-client-secret-file",
                                 "--oidc-issuer",
                                 "--oidc-redirect-uri",
                                 "--max-connections-per-client",
                                 "TALLYHOLD_MAX_CONNECTIONS_PER_CLIENT",
                                 "--discord-client-id",
                                 "--discord-client-secret-file",
                                 "--discord-redirect-uri",
                                 "--discord-base",
                                 "TALLYHOLD_DISCORD_CLIENT_ID",
                                 "TALLYHOLD_DISCORD_BASE",
                                 "--operations-listen",
                                 "TALLYHOLD_OPERATIONS_LISTEN",
                                 "--metrics-token-file",
                                 "--access-log",
                                 "--reply-cache-mib",
                                 "TALLYHOLD_REPLY_CACHE_MIB"}) {
    EXPECT_NE(parsed.message.find(flag), std::string::npos) << flag;
  }
}

// A file that goes away with the test.
struct SecretFile {
  std::filesystem::path path;
  explicit SecretFile(const std::string& content, const std::string& label = "secret") {
    // The label keeps two files of the same test apart; with equal labels the second would
    // overwrite the first. The name of the running test is part of the path, so an object can be
    // made only inside a test, where current_test_info() is not null.
    path =
        std::filesystem::temp_directory_path() /
        ("tallyhold-secret-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + label);
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // parser reads it. Binary mode keeps line ends such as "\r\n" exactly as given.
    std::ofstream(path, std::ios::binary) << content;
  }
  ~SecretFile() { std::filesystem::remove(path); }
};

TEST(Config, OpenIdSettingsWithGoogleAsDefault) {
  // The spaces and the line end are expected to be trimmed, giving "s3cret-value" below.
  SecretFile secret("  s3cret-value\n");
  auto parsed = parse({"--listen", "127.0.0.1:9000", "--oidc-client-id", "clan-client",
                       "--oidc-client-secret-file", secret.path.string()});
  ASSERT_TRUE(parsed.config) << parsed.message;
  ASSERT_TRUE(parsed.config->oidc);
  // No issuer was given, so this is the default.
  EXPECT_EQ(parsed.config->oidc->issuer, "https://accounts.google.com");
  EXPECT_EQ(parsed.config->oidc->client_id, "clan-client");
  EXPECT_EQ(parsed.config->oidc->client_secret, "s3cret-value");
  // Without a return address of its own, the client gets one from the listening host and port plus
  // a fixed path.
  EXPECT_EQ(parsed.config->oidc_client()->redirect_uri,
            "http://127.0.0.1:9000/api/v1/auth/google/callback");

  // From the environment, with a public address that becomes an allowed origin.
  Environment env{
      {{"TALLYHOLD_OIDC_CLIENT_ID", "env-client"},
       {"TALLYHOLD_OIDC_CLIENT_SECRET_FILE", secret.path.string()},
       {"TALLYHOLD_OIDC_ISSUER", "http://127.0.0.1:4000/"},
       {"TALLYHOLD_OIDC_REDIRECT_URI", "https://Clan.Example.org/api/v1/auth/google/callback"}}};
  auto from_env = parse({}, env);
  ASSERT_TRUE(from_env.config) << from_env.message;
  EXPECT_EQ(from_env.config->oidc->issuer, "http://127.0.0.1:4000");
  // The origin is the scheme and host of the return address, in lower case and without the path.
  // The environment gave no origins, so it can come only from there.
  EXPECT_TRUE(from_env.config->origin_allowed("https://clan.example.org"));
  // With no client settings at all there is no provider, and that is not an error.
  EXPECT_FALSE(parse({}).config->oidc);
}

// Port 0 picks a free port when the service binds: the default return
// address is made from the port bound, not from the 0 given.
TEST(Config, OpenIdOnPortZeroReturnsToTheBoundPort) {
  SecretFile secret("s3cret-value");
  auto parsed = parse({"--listen", "127.0.0.1:0", "--oidc-client-id", "clan-client",
                       "--oidc-client-secret-file", secret.path.string()});
  ASSERT_TRUE(parsed.config) << parsed.message;
  // A copy, so that the port can be changed the way a running server would change it.
  Config config = *parsed.config;
  config.listen_port = 43210;  // as the server records it once bound
  // The client is worked out when asked for, from the port held at that moment. Taking it before
  // the line above would give an address with port 0.
  ASSERT_TRUE(config.oidc_client());
  EXPECT_EQ(config.oidc_client()->redirect_uri,
            "http://127.0.0.1:43210/api/v1/auth/google/callback");
  // A return address given is kept as given, whatever the port.
  auto given = parse({"--listen", "127.0.0.1:0", "--oidc-client-id", "clan-client",
                      "--oidc-client-secret-file", secret.path.string(), "--oidc-redirect-uri",
                      "https://clan.example.org/api/v1/auth/google/callback"});
  ASSERT_TRUE(given.config) << given.message;
  EXPECT_EQ(given.config->oidc_client()->redirect_uri,
            "https://clan.example.org/api/v1/auth/google/callback");
}

// Users of a provider must not be signed in by e-mail alone: the development
// sign-in and an OpenID or Discord client never run together, however each
// is given.
TEST(Config, DevelopmentSignInNeverBesideAProvider) {
  SecretFile secret("s3cret-value");
  const std::string file = secret.path.string();
  // The same cases run for both providers; the names of the flags and variables are put together
  // from the provider's name.
  for (const std::string provider : {"oidc", "discord"}) {
    const std::string id_flag = "--" + provider + "-client-id";
    const std::string secret_flag = "--" + provider + "-client-secret-file";
    const std::string variable = provider == "oidc" ? "TALLYHOLD_OIDC" : "TALLYHOLD_DISCORD";
    struct Case {
      std::vector<std::string> args;
      std::map<std::string, std::string> env;
    };
    // The sign-in and the client each come from a flag or a variable, so no mixture slips past the
    // rule. The last case adds a loopback return address, which does not make the pair acceptable
    // either. OpenID's callback path says "google", not "oidc".
    std::vector<Case> cases = {
        {{"--dev-signin", id_flag, "c", secret_flag, file}, {}},
        {{id_flag, "c", secret_flag, file}, {{"TALLYHOLD_DEV_SIGNIN", "1"}}},
        {{"--dev-signin"},
         {{variable + "_CLIENT_ID", "c"}, {variable + "_CLIENT_SECRET_FILE", file}}},
        {{"--dev-signin", "--listen", "127.0.0.1:0", id_flag, "c", secret_flag, file,
          "--" + provider + "-redirect-uri",
          "http://localhost:8787/api/v1/auth/" +
              std::string(provider == "oidc" ? "google" : "discord") + "/callback"},
         {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
      auto parsed = parse(c.args, Environment{c.env});
      EXPECT_FALSE(parsed.config);
      EXPECT_EQ(parsed.exit_code, 2);
      EXPECT_NE(parsed.message.find("--dev-signin"), std::string::npos) << parsed.message;
      // The client's flag is named even when the client came from variables.
      EXPECT_NE(parsed.message.find(id_flag), std::string::npos) << parsed.message;
      // The test secret must not show up in what is printed to the operator.
      EXPECT_EQ(parsed.message.find("s3cret"), std::string::npos) << parsed.message;
    }
    // Each alone is fine.
    EXPECT_TRUE(parse({id_flag, "c", secret_flag, file}).config) << provider;
  }
  // The other half of the check: the sign-in without a provider is accepted too.
  EXPECT_TRUE(parse({"--dev-signin"}).config);
}

TEST(Config, OpenIdMistakesStopWithoutShowingTheSecret) {
  SecretFile secret("s3cret-value");
  // Holds white space only, so nothing is left after trimming and it counts as empty.
  SecretFile empty(" \n", "empty");
  // A file with two lines is refused instead of having its first line used.
  SecretFile two_lines("one\ntwo\n", "two-lines");
  const std::string file = secret.path.string();
  // A secret given directly on the command line is refused with a pointer to the file flag. An id
  // needs a secret file, an issuer needs an id, and a blank id counts as none. Issuers outside
  // loopback need https and may not carry a query, and a return address with the app's own scheme
  // is refused.
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"--oidc-client-secret", "s3cret-value"}, "--oidc-client-secret-file"},
      {{"--oidc-client-id", "c"}, "--oidc-client-secret-file"},
      {{"--oidc-client-id", "c", "--oidc-client-secret-file", "/no/such/file"}, "cannot read"},
      {{"--oidc-client-id", "c", "--oidc-client-secret-file", empty.path.string()}, "empty"},
      {{"--oidc-client-id", "c", "--oidc-client-secret-file", two_lines.path.string()},
       "single line"},
      {{"--oidc-client-id", " ", "--oidc-client-secret-file", file}, "--oidc-client-id"},
      {{"--oidc-issuer", "https://id.example"}, "--oidc-client-id"},
      {{"--oidc-client-id", "c", "--oidc-client-secret-file", file, "--oidc-issuer",
        "http://id.example"},
       "--oidc-issuer"},
      {{"--oidc-client-id", "c", "--oidc-client-secret-file", file, "--oidc-issuer",
        "https://id.example/?x=1"},
       "--oidc-issuer"},
      {{"--oidc-client-id", "c", "--oidc-client-secret-file", file, "--oidc-redirect-uri",
        "tallyhold://app/callback"},
       "--oidc-redirect-uri"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.args);
    EXPECT_FALSE(parsed.config) << c.mentions;
    EXPECT_EQ(parsed.exit_code, 2);
    EXPECT_NE(parsed.message.find(c.mentions), std::string::npos) << parsed.message;
    // This matters most for the first case, where the secret itself stands on the command line.
    EXPECT_EQ(parsed.message.find("s3cret"), std::string::npos) << parsed.message;
  }
}

TEST(Config, DiscordSettingsBesideGoogle) {
  // A leading tab and a Windows line end are trimmed like spaces.
  SecretFile secret("\tdiscord-s3cret\r\n");
  // Its own label gives it another path than the Discord file; both exist at the same time.
  SecretFile google("google-s3cret", "google");
  auto parsed = parse({"--listen", "127.0.0.1:0", "--discord-client-id", " 1190 ",
                       "--discord-client-secret-file", secret.path.string(), "--oidc-client-id",
                       "g", "--oidc-client-secret-file", google.path.string()});
  ASSERT_TRUE(parsed.config) << parsed.message;
  Config config = *parsed.config;
  ASSERT_TRUE(config.discord);
  EXPECT_EQ(config.discord->base, "https://discord.com");
  // The spaces around the id were trimmed, as with the secret.
  EXPECT_EQ(config.discord->client_id, "1190");
  EXPECT_EQ(config.discord->client_secret, "discord-s3cret");
  EXPECT_EQ(config.oidc->client_secret, "google-s3cret");
  config.listen_port = 43210;  // as the server records it once bound
  // Both return addresses follow the same bound port and differ only in the provider's part of the
  // path.
  EXPECT_EQ(config.discord_client()->redirect_uri,
            "http://127.0.0.1:43210/api/v1/auth/discord/callback");
  EXPECT_EQ(config.oidc_client()->redirect_uri,
            "http://127.0.0.1:43210/api/v1/auth/google/callback");

  // From the environment; a flag wins, and the public address becomes an allowed origin.
  Environment env{{{"TALLYHOLD_DISCORD_CLIENT_ID", "env-app"},
                   {"TALLYHOLD_DISCORD_CLIENT_SECRET_FILE", secret.path.string()},
                   {"TALLYHOLD_DISCORD_BASE", "http://127.0.0.1:4001/"},
                   {"TALLYHOLD_DISCORD_REDIRECT_URI",
                    "https://Clan.Example.org/api/v1/auth/discord/callback"}}};
  auto from_env = parse({"--discord-base", "http://localhost:4002"}, env);
  ASSERT_TRUE(from_env.config) << from_env.message;
  EXPECT_EQ(from_env.config->discord->client_id, "env-app");
  EXPECT_EQ(from_env.config->discord->base, "http://localhost:4002");
  // The return address keeps its capital letters as given, while the origin taken from it is
  // compared in lower case.
  EXPECT_EQ(from_env.config->discord_client()->redirect_uri,
            "https://Clan.Example.org/api/v1/auth/discord/callback");
  EXPECT_TRUE(from_env.config->origin_allowed("https://clan.example.org"));
  // Setting up one provider does not switch on the other.
  EXPECT_FALSE(from_env.config->oidc);
  EXPECT_FALSE(parse({}).config->discord);
}

TEST(Config, DiscordMistakesStopWithoutShowingTheSecret) {
  SecretFile secret("s3cret-value");
  SecretFile empty(" \n", "empty");
  SecretFile two_lines("one\ntwo\n", "two-lines");
  const std::string file = secret.path.string();
  // A complete and valid client, the starting point for the cases that spoil one further setting.
  const std::vector<std::string> client = {"--discord-client-id", "c",
                                           "--discord-client-secret-file", file};
  // Puts the valid client in front of the extra arguments, so that the refusal can only come from
  // those. The list is taken by value because it is changed here.
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), client.begin(), client.end());
    return more;
  };
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string mentions;
  };
  // The first group breaks the client itself, or gives settings without a client id, from flags
  // and from a variable. The with() cases then spoil the base or the return address: http outside
  // loopback, a query, a missing scheme, a foreign scheme, or a path alone. The last case checks
  // that a valid Discord client does not hide a mistake in OpenID's settings.
  const std::vector<Case> cases = {
      {{"--discord-client-secret", "s3cret-value"}, {}, "--discord-client-secret-file"},
      {{"--discord-client-id", "c"}, {}, "--discord-client-secret-file"},
      {{"--discord-client-id", "c", "--discord-client-secret-file", "/no/such/file"},
       {},
       "cannot read"},
      {{"--discord-client-id", "c", "--discord-client-secret-file", empty.path.string()},
       {},
       "empty"},
      {{"--discord-client-id", "c", "--discord-client-secret-file", two_lines.path.string()},
       {},
       "single line"},
      {{"--discord-client-id", " ", "--discord-client-secret-file", file},
       {},
       "--discord-client-id"},
      {{"--discord-base", "https://discord.com"}, {}, "--discord-client-id"},
      {{"--discord-redirect-uri", "https://clan.example/api/v1/auth/discord/callback"},
       {},
       "--discord-client-id"},
      {{}, {{"TALLYHOLD_DISCORD_CLIENT_SECRET_FILE", file}}, "--discord-client-id"},
      {with({"--discord-base", "http://discord.com"}), {}, "--discord-base"},
      {with({"--discord-base", "https://discord.com/?x=1"}), {}, "--discord-base"},
      {with({"--discord-base", "discord.com"}), {}, "--discord-base"},
      {with({"--discord-redirect-uri", "tallyhold://app/callback"}), {}, "--discord-redirect-uri"},
      {with({"--discord-redirect-uri", "https://clan.example/cb?x=1"}),
       {},
       "--discord-redirect-uri"},
      {with({}),
       {{"TALLYHOLD_DISCORD_REDIRECT_URI", "/api/v1/auth/discord/callback"}},
       "--discord-redirect-uri"},
      // OpenID's settings are checked as before, beside Discord's.
      {with({"--oidc-issuer", "https://id.example"}), {}, "--oidc-client-id"},
  };
  for (const auto& c : cases) {
    // Several cases expect the same word, so the arguments are traced to tell them apart.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = parse(c.args, Environment{c.env});
    EXPECT_FALSE(parsed.config);
    EXPECT_EQ(parsed.exit_code, 2);
    EXPECT_NE(parsed.message.find(c.mentions), std::string::npos) << parsed.message;
    EXPECT_EQ(parsed.message.find("s3cret"), std::string::npos) << parsed.message;
  }
}

// Discord users must not be signed in by e-mail alone either.
TEST(Config, OperatorsSettings) {
  auto none = parse({});
  ASSERT_TRUE(none.config);
  // Without settings there is no operations address and no metrics token, and the access log is
  // not in JSON.
  EXPECT_FALSE(none.config->operations_listen);
  EXPECT_FALSE(none.config->metrics_token);
  EXPECT_FALSE(none.config->access_log_json);

  // Trimmed like the client secrets, so a line end left by an editor does not become part of the
  // token.
  SecretFile token("  a-metrics-token\n", "metrics");
  auto given = parse({"--operations-listen", "[::1]:9787", "--metrics-token-file",
                      token.path.string(), "--access-log=json"});
  ASSERT_TRUE(given.config) << given.message;
  ASSERT_TRUE(given.config->operations_listen);
  // The brackets that set an IPv6 address apart from its port are removed: "[::1]:9787" gives host
  // "::1" and port 9787.
  EXPECT_EQ(given.config->operations_listen->host, "::1");
  EXPECT_EQ(given.config->operations_listen->port, 9787);
  EXPECT_EQ(given.config->metrics_token, "a-metrics-token");
  EXPECT_TRUE(given.config->access_log_json);

  auto from_environment = parse({}, Environment{{{"TALLYHOLD_OPERATIONS_LISTEN", "127.0.0.1:0"},
                                                 {"TALLYHOLD_ACCESS_LOG", "text"}}});
  ASSERT_TRUE(from_environment.config) << from_environment.message;
  // As for the main address, port 0 is allowed here.
  EXPECT_EQ(from_environment.config->operations_listen->port, 0);
  // "text" is an accepted value that gives the same result as no setting, unlike "xml", which is
  // refused.
  EXPECT_FALSE(from_environment.config->access_log_json);
}

TEST(Config, DataFolderFollowsXdg) {
  // Both variables are set, so the result shows XDG_DATA_HOME winning. HOME with .local/share is
  // used when it is absent, as the test of the defaults shows.
  Environment env{{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/pilot"}}};
  EXPECT_EQ(default_database_path(env.lookup()), "/data/tallyhold/tallyhold.sqlite");
}

}  // namespace
}  // namespace tallyhold
