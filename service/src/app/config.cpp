/*
 * Turns the service's command line and environment into one checked Config, or into a message and
 * an exit status. parse_arguments first gathers raw strings from the flags, then fills gaps from
 * the environment, and only then checks the values and stores them, so both sources pass the same
 * checks. The helpers report a bad value by throwing BadArgument, which parse_arguments catches.
 * The Config methods at the end answer questions about addresses, origins and administrators;
 * those that need the own address build it from the listen host, port and certificate held at the
 * time of the call.
 */
#include "app/config.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "auth/oidc/url.hpp"
#include "domain/text.hpp"

namespace tallyhold {

namespace {

// Marks a mistake in the settings. parse_arguments catches this type alone and turns its text into
// the message shown to the user, so other exceptions still leave the parser.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits a comma-separated environment value, trimming items and dropping empty ones: "a, ,b,"
// gives "a" and "b".
std::vector<std::string> split_list(std::string_view joined) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // start may equal the size, after a trailing comma or for an empty input; substr accepts that
  // position and yields an empty item. The last round sets start to size + 1, which ends the loop.
  while (start <= joined.size()) {
    std::size_t end = joined.find(',', start);
    if (end == std::string_view::npos) end = joined.size();
    std::string item = text::trim(joined.substr(start, end - start));
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

// Splits HOST:PORT and refuses anything but a plain decimal port. The flag is used only to name
// the setting in the message, also when the value came from the environment.
HostPort parse_host_port(const std::string& flag, const std::string& value) {
  std::string host;
  std::string port_text;
  if (value.starts_with('[')) {
    auto close = value.find("]:");
    if (close == std::string::npos) throw BadArgument(flag + ": expected HOST:PORT");
    // For "[::1]:8787" the "]:" is found at index 4, so the host is the 3 characters "::1" and the
    // port text starts at index 6. The brackets are not stored; own_origin puts them back.
    host = value.substr(1, close - 1);
    port_text = value.substr(close + 2);
  } else {
    // The last colon separates the port, so colons earlier in the value stay in the host.
    auto colon = value.rfind(':');
    if (colon == std::string::npos) throw BadArgument(flag + ": expected HOST:PORT");
    host = value.substr(0, colon);
    port_text = value.substr(colon + 1);
  }
  int port = -1;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first character that is no digit, so end must reach the end of the
  // text: "80x" is refused. An empty or overflowing number sets error. Port 0 is accepted.
  if (host.empty() || error != std::errc() || end != port_text.data() + port_text.size() ||
      port < 0 || port > 65535) {
    throw BadArgument(flag + ": expected HOST:PORT with a port from 0 to 65535, got " + value);
  }
  return {host, port};
}

void set_listen(Config& config, const std::string& value) {
  auto [host, port] = parse_host_port("--listen", value);
  config.listen_host = host;
  config.listen_port = port;
}

std::string checked_origin(std::string value) {
  if (value.ends_with('/')) value.pop_back();
  // No slash is allowed after the host and port, so a path is refused, and so is a "*" wildcard.
  // The scheme must already be in lower case, because lowering happens after the match. Being
  // static, the pattern is compiled once.
  static const std::regex origin(R"(^https?://[A-Za-z0-9.\-\[\]:]+$)");
  if (!std::regex_match(value, origin)) {
    throw BadArgument("--origin: expected an origin such as https://tallyhold.example.org, got " +
                      value);
  }
  return text::lower(value);
}

// Looks only for an '@' and keeps the letters as given; is_admin folds both sides when it
// compares.
std::string checked_email(const std::string& value) {
  std::string email = text::trim(value);
  if (email.find('@') == std::string::npos) {
    throw BadArgument("--admin: expected an e-mail address, got " + value);
  }
  return email;
}

std::filesystem::path checked_dir(const char* flag, const std::string& value) {
  // With an error_code, a failing lookup makes is_directory return false instead of throwing
  // filesystem_error, which parse_arguments would not catch. An unreadable parent folder is
  // therefore reported like a missing one.
  std::error_code error;
  if (!std::filesystem::is_directory(value, error)) {
    throw BadArgument(std::string(flag) + ": no such folder: " + value);
  }
  return std::filesystem::path(value);
}

// Checks only that a regular file is there, following symbolic links; its content is not looked at
// here.
std::string checked_file(const char* flag, const std::string& value) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(value, error)) {
    throw BadArgument(std::string(flag) + ": no such file: " + value);
  }
  return value;
}

// The secret is the file's content without surrounding white space.
std::string read_secret_file(const std::string& flag, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadArgument(flag + ": cannot read " + path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The limit counts the whole content, including the white space that is removed below.
  if (content.size() > 4096) throw BadArgument(flag + ": the file is too long");
  auto first = content.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) throw BadArgument(flag + ": the file is empty");
  auto last = content.find_last_not_of(" \t\r\n");
  // Both ends are inclusive, hence the + 1: for "abc\n", first is 0 and last is 2, which gives 3
  // characters. last needs no check, since first has already found a character.
  std::string secret = content.substr(first, last - first + 1);
  // After trimming, a line break can only lie inside the secret, for example when the file holds
  // two lines. The messages here name the flag or the path but never the content.
  if (secret.find_first_of("\r\n") != std::string::npos) {
    throw BadArgument(flag + ": the secret must be a single line");
  }
  return secret;
}

// A return address registered with a provider: absolute http(s), no query.
std::string checked_redirect_uri(const std::string& flag, const std::string& value) {
  auto url = parse_url(value);
  if (!url || url->query_or_fragment || (url->scheme != "https" && url->scheme != "http")) {
    throw BadArgument(flag + ": expected an absolute address, got " + value);
  }
  // Returned exactly as given, since providers compare the return address with the registered one
  // character by character.
  return value;
}

// https:// anywhere; http:// only on a loopback host, for local tests.
std::string checked_provider_url(const char* flag, std::string value) {
  auto url = parse_url(value);
  if (!url || url->query_or_fragment) {
    throw BadArgument(std::string(flag) + ": expected an https:// address, got " + value);
  }
  if (url->scheme != "https" && !(url->scheme == "http" && loopback_host(url->host))) {
    throw BadArgument(std::string(flag) + ": must be https:// (http:// only on loopback), got " +
                      value);
  }
  return value;
}

// Runs only when a client id was given. The secret file is then mandatory, while issuer and
// redirect_uri may be left out: the issuer keeps the default of OidcSettings, and an empty
// redirect_uri is filled in later by oidc_client.
OidcSettings oidc_settings(const std::optional<std::string>& issuer, const std::string& client_id,
                           const std::optional<std::string>& secret_file,
                           const std::optional<std::string>& redirect_uri) {
  OidcSettings oidc;
  if (issuer) {
    std::string value = *issuer;
    if (value.ends_with('/')) value.pop_back();
    oidc.issuer = checked_provider_url("--oidc-issuer", value);
  }
  oidc.client_id = text::trim(client_id);
  // A client id of nothing but white space reaches this point, because the fallback for the
  // environment only skips values that are entirely empty.
  if (oidc.client_id.empty()) throw BadArgument("--oidc-client-id: must not be empty");
  if (!secret_file) throw BadArgument("--oidc-client-id needs --oidc-client-secret-file");
  oidc.client_secret = read_secret_file("--oidc-client-secret-file", *secret_file);
  if (redirect_uri) oidc.redirect_uri = checked_redirect_uri("--oidc-redirect-uri", *redirect_uri);
  return oidc;
}

// Follows the same rules as oidc_settings: the secret file is mandatory, and an empty redirect_uri
// is filled in later by discord_client.
DiscordSettings discord_settings(const std::optional<std::string>& base,
                                 const std::string& client_id,
                                 const std::optional<std::string>& secret_file,
                                 const std::optional<std::string>& redirect_uri) {
  DiscordSettings discord;
  if (base) {
    std::string value = *base;
    // DiscordClient appends paths such as "/api/oauth2/token" to the base, so a slash kept here
    // would be doubled.
    if (value.ends_with('/')) value.pop_back();
    discord.base = checked_provider_url("--discord-base", value);
  }
  discord.client_id = text::trim(client_id);
  if (discord.client_id.empty()) throw BadArgument("--discord-client-id: must not be empty");
  if (!secret_file) throw BadArgument("--discord-client-id needs --discord-client-secret-file");
  discord.client_secret = read_secret_file("--discord-client-secret-file", *secret_file);
  if (redirect_uri) {
    discord.redirect_uri = checked_redirect_uri("--discord-redirect-uri", *redirect_uri);
  }
  return discord;
}

// A return address given names the service's public address: its pages may
// receive sign-ins and call the service like the own address.
void allow_public_origin(Config& config, const std::optional<std::string>& redirect_uri) {
  if (!redirect_uri) return;
  std::string public_origin = text::lower(parse_url(*redirect_uri)->origin());
  // Asking origin_allowed first avoids a second entry when the origin was also given with --origin
  // or is the own address. That needs the listen address, the certificate and the origins to be in
  // config already.
  if (!config.origin_allowed(public_origin)) config.origins.push_back(public_origin);
}

// The development sign-in hands out a session for any address without a
// password: it may only run where nobody else can reach it, and never beside
// platform administrators, OpenID or Discord sign-in, whose users it would
// sign in as well.
void check_dev_signin(const Config& config) {
  // The rules below hold only for the development sign-in. They read the finished config, so this
  // check has to run after the administrators, both providers and the listen address are set.
  if (!config.dev_signin) return;
  if (!config.admins.empty()) {
    throw BadArgument(
        "--dev-signin signs in any e-mail address without a password, so it cannot run with "
        "platform administrators (--admin, TALLYHOLD_ADMINS)");
  }
  if (config.oidc) {
    throw BadArgument(
        "--dev-signin signs in any e-mail address without a password, so it cannot run with "
        "OpenID sign-in (--oidc-client-id, TALLYHOLD_OIDC_CLIENT_ID): use one or the other");
  }
  if (config.discord) {
    throw BadArgument(
        "--dev-signin signs in any e-mail address without a password, so it cannot run with "
        "Discord sign-in (--discord-client-id, TALLYHOLD_DISCORD_CLIENT_ID): use one or the "
        "other");
  }
  if (!loopback_host(config.listen_host)) {
    throw BadArgument(
        "--dev-signin is only for a service on this machine: listen on a loopback address "
        "(127.0.0.1, ::1 or localhost), not " +
        config.listen_host);
  }
}

// Reads a whole number from least to most, both included. With the default least of 1, "0" is
// refused; the reply cache passes 0 so that it can be turned off.
std::size_t checked_count(const char* name, const std::string& value, std::size_t most,
                          std::size_t least = 1) {
  std::size_t count = 0;
  std::string trimmed = text::trim(value);
  // For an unsigned type from_chars takes no minus sign, so "-1" is an error and does not wrap to
  // a huge count. A number too large for size_t sets error as well.
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), count);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() ||
      count < least || count > most) {
    throw BadArgument(std::string(name) + ": expected a whole number from " +
                      std::to_string(least) + " to " + std::to_string(most) + ", got " + value);
  }
  return count;
}

// Accepts the usual spellings of on and off after folding. An empty value means off, and an
// unknown word is an error, so a typing mistake is not silently taken as off.
bool parse_switch(const char* name, const std::string& value) {
  std::string folded = text::fold(value);
  if (folded == "1" || folded == "true" || folded == "yes" || folded == "on") return true;
  if (folded.empty() || folded == "0" || folded == "false" || folded == "no" || folded == "off") {
    return false;
  }
  throw BadArgument(std::string(name) + ": expected 1 or 0, got " + value);
}

}  // namespace

std::string usage_text() {
  return R"(Usage: tallyhold-service [options]

The Tallyhold reference service: the clans' JSON interface, sign-in and,
optionally, the built interface as static files.

Options (each falls back to the environment setting in brackets):
  --listen HOST:PORT   address to listen on [TALLYHOLD_LISTEN] (default 127.0.0.1:8787)
  --db PATH|URL        SQLite database file, or a postgresql:// URL [TALLYHOLD_DB]
                       (default: tallyhold.sqlite in the per-user data folder)
  --ui DIR             serve the built interface from DIR [TALLYHOLD_UI]
  --origin ORIGIN      allow a browser origin for CORS and sign-in returns;
                       repeatable [TALLYHOLD_ORIGINS, comma-separated]
  --admin EMAIL        make EMAIL a platform administrator; repeatable
                       [TALLYHOLD_ADMINS, comma-separated]
  --dev-signin         enable the development sign-in [TALLYHOLD_DEV_SIGNIN=1];
                       only on a loopback address, without --admin and
                       without OpenID (--oidc-client-id) or Discord
                       (--discord-client-id)
  --releases DIR       release manifests and installers for updates [TALLYHOLD_RELEASES]
  --tls-cert FILE      serve HTTPS with this certificate [TALLYHOLD_TLS_CERT]
  --tls-key FILE       and this private key [TALLYHOLD_TLS_KEY]
  --oidc-client-id ID  sign users in with OpenID Connect as this client
                       [TALLYHOLD_OIDC_CLIENT_ID]
  --oidc-client-secret-file FILE
                       the client secret, read from FILE (never given on the
                       command line) [TALLYHOLD_OIDC_CLIENT_SECRET_FILE]
  --oidc-issuer URL    the OpenID provider [TALLYHOLD_OIDC_ISSUER]
                       (default https://accounts.google.com)
  --oidc-redirect-uri URL
                       the address registered with the provider for the return
                       [TALLYHOLD_OIDC_REDIRECT_URI]
                       (default: the own address + /api/v1/auth/google/callback)
  --discord-client-id ID
                       also sign users in with Discord as this application
                       [TALLYHOLD_DISCORD_CLIENT_ID]
  --discord-client-secret-file FILE
                       the Discord client secret, read from FILE
                       [TALLYHOLD_DISCORD_CLIENT_SECRET_FILE]
  --discord-redirect-uri URL
                       the address registered at Discord for the return
                       [TALLYHOLD_DISCORD_REDIRECT_URI]
                       (default: the own address + /api/v1/auth/discord/callback)
  --discord-base URL   Discord's address [TALLYHOLD_DISCORD_BASE]
                       (default https://discord.com; another only for tests)
  --max-connections-per-client N
                       connections one client address may hold (default 100)
                       [TALLYHOLD_MAX_CONNECTIONS_PER_CLIENT]
  --reply-cache-mib N  memory for the latest replies of list reads, kept per
                       user until the clan's data changes (default 64, 0 = off)
                       [TALLYHOLD_REPLY_CACHE_MIB]
  --operations-listen HOST:PORT
                       a second, plain-HTTP address for operators that serves
                       /metrics, /healthz and /readyz and nothing else (off by
                       default; /metrics is never served on --listen)
                       [TALLYHOLD_OPERATIONS_LISTEN]
  --metrics-token-file FILE
                       /metrics then also needs "Authorization: Bearer" with the
                       token read from FILE [TALLYHOLD_METRICS_TOKEN_FILE]
  --access-log text|json
                       one line per request as "METHOD PATH STATUS" (default) or
                       as a JSON object [TALLYHOLD_ACCESS_LOG]
  --help               show this text
)";
}

// Takes the first of XDG_DATA_HOME, HOME and the current folder that is available; an empty
// variable counts as unset. With HOME=/home/user alone the result is
// /home/user/.local/share/tallyhold/tallyhold.sqlite. The path is only put together here; no
// folder is created.
std::filesystem::path default_database_path(const EnvironmentLookup& environment) {
  std::filesystem::path base;
  if (auto data_home = environment("XDG_DATA_HOME"); data_home && !data_home->empty()) {
    base = *data_home;
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    base = std::filesystem::path(*home) / ".local" / "share";
  } else {
    base = std::filesystem::current_path();
  }
  return base / "tallyhold" / "tallyhold.sqlite";
}

// Reads the settings in three steps: flags, environment, checks. On success config is set and the
// status is 0; --help gives the usage text with 0, and a bad setting gives a message with 2, both
// without a config.
ParsedArguments parse_arguments(const std::vector<std::string>& args,
                                const EnvironmentLookup& environment) {
  Config config;
  // These stay optional strings until all sources are read, so that "not given" can be told from
  // "given". A single-value flag that is repeated keeps its last value, while --origin and --admin
  // add up.
  std::optional<std::string> listen, db, ui, releases, tls_cert, tls_key;
  std::optional<std::string> oidc_issuer, oidc_client_id, oidc_secret_file, oidc_redirect_uri;
  std::optional<std::string> discord_base, discord_client_id, discord_secret_file,
      discord_redirect_uri;
  std::vector<std::string> origins, admins;
  std::optional<std::string> connections_per_client, reply_cache_mib;
  std::optional<std::string> operations_listen, metrics_token_file, access_log;
  bool dev_signin = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      std::string flag = args[i];
      std::optional<std::string> inline_value;
      if (auto equals = flag.find('='); flag.starts_with("--") && equals != std::string::npos) {
        inline_value = flag.substr(equals + 1);
        flag = flag.substr(0, equals);
      }
      // Call this at most once per flag: without an inline value it moves i forward and consumes
      // the next argument, which the loop then skips.
      auto value = [&]() -> std::string {
        if (inline_value) return *inline_value;
        if (i + 1 >= args.size()) throw BadArgument(flag + ": a value is missing");
        return args[++i];
      };
      // Returns at once, so arguments after --help are not looked at; a bad one before it has
      // already thrown.
      if (flag == "--help" || flag == "-h") return {std::nullopt, usage_text(), 0};
      if (flag == "--listen") {
        listen = value();
      } else if (flag == "--db") {
        db = value();
      } else if (flag == "--ui") {
        ui = value();
      } else if (flag == "--origin") {
        origins.push_back(value());
      } else if (flag == "--admin") {
        admins.push_back(value());
      } else if (flag == "--dev-signin") {
        // As a switch it does not consume the next argument; a value can only be attached, as in
        // --dev-signin=0.
        dev_signin = inline_value ? parse_switch("--dev-signin", *inline_value) : true;
      } else if (flag == "--releases") {
        releases = value();
      } else if (flag == "--tls-cert") {
        tls_cert = value();
      } else if (flag == "--tls-key") {
        tls_key = value();
      } else if (flag == "--oidc-issuer") {
        oidc_issuer = value();
      } else if (flag == "--oidc-client-id") {
        oidc_client_id = value();
      } else if (flag == "--oidc-client-secret-file") {
        oidc_secret_file = value();
      } else if (flag == "--oidc-redirect-uri") {
        oidc_redirect_uri = value();
      } else if (flag == "--discord-base") {
        discord_base = value();
      } else if (flag == "--discord-client-id") {
        discord_client_id = value();
      } else if (flag == "--discord-client-secret-file") {
        discord_secret_file = value();
      } else if (flag == "--discord-redirect-uri") {
        discord_redirect_uri = value();
      } else if (flag == "--max-connections-per-client") {
        connections_per_client = value();
      } else if (flag == "--reply-cache-mib") {
        reply_cache_mib = value();
      } else if (flag == "--operations-listen") {
        operations_listen = value();
      } else if (flag == "--metrics-token-file") {
        metrics_token_file = value();
      } else if (flag == "--access-log") {
        access_log = value();
      } else if (flag == "--oidc-client-secret") {
        // Never echo the value: it is a secret given where others can read it.
        throw BadArgument(
            "--oidc-client-secret: the client secret is only read from a file "
            "(--oidc-client-secret-file)");
      } else if (flag == "--discord-client-secret") {
        // As with the OpenID secret, the message leaves out the value.
        throw BadArgument(
            "--discord-client-secret: the client secret is only read from a file "
            "(--discord-client-secret-file)");
      } else {
        // Any inline value was cut off above, so only the option's name is shown.
        throw BadArgument("unknown option " + flag + " (see --help)");
      }
    }

    // The command line wins. An empty variable counts as unset, but a flag given with an empty
    // value still counts as given and keeps the variable from being read.
    auto fallback = [&](std::optional<std::string>& target, const char* name) {
      if (!target) {
        if (auto from_env = environment(name); from_env && !from_env->empty()) target = from_env;
      }
    };
    fallback(listen, "TALLYHOLD_LISTEN");
    fallback(db, "TALLYHOLD_DB");
    fallback(ui, "TALLYHOLD_UI");
    fallback(releases, "TALLYHOLD_RELEASES");
    fallback(tls_cert, "TALLYHOLD_TLS_CERT");
    fallback(tls_key, "TALLYHOLD_TLS_KEY");
    fallback(oidc_issuer, "TALLYHOLD_OIDC_ISSUER");
    fallback(oidc_client_id, "TALLYHOLD_OIDC_CLIENT_ID");
    fallback(oidc_secret_file, "TALLYHOLD_OIDC_CLIENT_SECRET_FILE");
    fallback(oidc_redirect_uri, "TALLYHOLD_OIDC_REDIRECT_URI");
    fallback(discord_base, "TALLYHOLD_DISCORD_BASE");
    fallback(discord_client_id, "TALLYHOLD_DISCORD_CLIENT_ID");
    fallback(discord_secret_file, "TALLYHOLD_DISCORD_CLIENT_SECRET_FILE");
    fallback(discord_redirect_uri, "TALLYHOLD_DISCORD_REDIRECT_URI");
    fallback(connections_per_client, "TALLYHOLD_MAX_CONNECTIONS_PER_CLIENT");
    fallback(reply_cache_mib, "TALLYHOLD_REPLY_CACHE_MIB");
    fallback(operations_listen, "TALLYHOLD_OPERATIONS_LISTEN");
    fallback(metrics_token_file, "TALLYHOLD_METRICS_TOKEN_FILE");
    fallback(access_log, "TALLYHOLD_ACCESS_LOG");
    // The lists are not merged: a single --origin replaces the whole of TALLYHOLD_ORIGINS, and
    // --admin does the same for TALLYHOLD_ADMINS.
    if (origins.empty()) {
      if (auto from_env = environment("TALLYHOLD_ORIGINS")) origins = split_list(*from_env);
    }
    if (admins.empty()) {
      if (auto from_env = environment("TALLYHOLD_ADMINS")) admins = split_list(*from_env);
    }
    if (!dev_signin) {
      if (auto from_env = environment("TALLYHOLD_DEV_SIGNIN")) {
        dev_signin = parse_switch("TALLYHOLD_DEV_SIGNIN", *from_env);
      }
    }

    // From here on values are checked and stored. The listen address comes early because
    // allow_public_origin and check_dev_signin read it further down.
    if (listen) set_listen(config, *listen);
    config.db = db ? *db : default_database_path(environment).string();
    if (ui) config.ui_dir = checked_dir("--ui", *ui);
    if (releases) config.releases_dir = checked_dir("--releases", *releases);
    for (const auto& origin : origins) config.origins.push_back(checked_origin(origin));
    for (const auto& admin : admins) config.admins.push_back(checked_email(admin));
    config.dev_signin = dev_signin;
    // Left unset when not given, so that the server's own default applies.
    if (connections_per_client) {
      config.connections_per_client =
          checked_count("--max-connections-per-client", *connections_per_client, 100'000);
    }
    if (reply_cache_mib) {
      config.reply_cache_mib = checked_count("--reply-cache-mib", *reply_cache_mib, 65'536, 0);
    }
    if (operations_listen) {
      config.operations_listen = parse_host_port("--operations-listen", *operations_listen);
    }
    if (metrics_token_file) {
      // /metrics is served only on the operators' address, so a token without that address would
      // protect nothing and is refused.
      if (!operations_listen) throw BadArgument("--metrics-token-file needs --operations-listen");
      config.metrics_token = read_secret_file("--metrics-token-file", *metrics_token_file);
    }
    if (access_log) {
      if (*access_log != "text" && *access_log != "json") {
        throw BadArgument("--access-log: expected text or json, got " + *access_log);
      }
      config.access_log_json = *access_log == "json";
    }
    // Both or neither. Config::tls looks at the certificate alone, and the block below reads the
    // key without a check, so both rely on this rule.
    if (tls_cert.has_value() != tls_key.has_value()) {
      throw BadArgument("--tls-cert and --tls-key go together");
    }
    if (tls_cert) {
      config.tls_cert = checked_file("--tls-cert", *tls_cert);
      config.tls_key = checked_file("--tls-key", *tls_key);
    }
    if (oidc_client_id) {
      config.oidc =
          oidc_settings(oidc_issuer, *oidc_client_id, oidc_secret_file, oidc_redirect_uri);
      // Must follow oidc_settings, which has by now refused an address that cannot be parsed.
      allow_public_origin(config, oidc_redirect_uri);
    } else if (oidc_issuer || oidc_secret_file || oidc_redirect_uri) {
      // Without a client id the other settings would have no effect, so they are reported instead
      // of ignored. This applies to values from the environment too.
      throw BadArgument("the OpenID settings need --oidc-client-id");
    }
    if (discord_client_id) {
      config.discord = discord_settings(discord_base, *discord_client_id, discord_secret_file,
                                        discord_redirect_uri);
      allow_public_origin(config, discord_redirect_uri);
    } else if (discord_base || discord_secret_file || discord_redirect_uri) {
      throw BadArgument("the Discord settings need --discord-client-id");
    }
    check_dev_signin(config);
  } catch (const BadArgument& error) {
    return {std::nullopt, std::string("tallyhold-service: ") + error.what(), 2};
  }
  return {config, {}, 0};
}

std::string Config::own_origin() const {
  std::string host =
      listen_host.find(':') != std::string::npos ? "[" + listen_host + "]" : listen_host;
  return std::string(tls() ? "https" : "http") + "://" + host + ":" + std::to_string(listen_port);
}

// The own address comes first. Only it is lowered here, since the stored origins were lowered when
// they were added.
std::vector<std::string> Config::page_origins() const {
  std::vector<std::string> pages{text::lower(own_origin())};
  pages.insert(pages.end(), origins.begin(), origins.end());
  return pages;
}

std::optional<OidcSettings> Config::oidc_client() const {
  if (!oidc) return std::nullopt;
  // Works on a copy, so the stored redirect_uri stays empty and a later call uses the listen port
  // of that moment.
  OidcSettings settings = *oidc;
  if (settings.redirect_uri.empty()) {
    settings.redirect_uri = own_origin() + std::string(kOidcCallbackPath);
  }
  return settings;
}

std::optional<DiscordSettings> Config::discord_client() const {
  if (!discord) return std::nullopt;
  DiscordSettings settings = *discord;
  if (settings.redirect_uri.empty()) {
    settings.redirect_uri = own_origin() + std::string(kDiscordCallbackPath);
  }
  return settings;
}

bool is_desktop_window_origin(std::string_view origin) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (!origin.starts_with(prefix)) return false;
  const auto port = origin.substr(prefix.size());
  // At most 5 digits keeps value at 99999 or less, so the sum below cannot overflow. Port 0 is
  // refused together with leading zeros.
  if (port.empty() || port.size() > 5 || port.front() == '0') return false;
  int value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

// Wider than page_origins: the desktop origins are accepted here but are not among the service's
// own pages.
bool Config::origin_allowed(std::string_view origin) const {
  if (origin == kDesktopOrigin || origin == own_origin()) return true;
  if (is_desktop_window_origin(origin)) return true;
  return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

// Folds both sides, so the spelling given with --admin need not match the letter case of the
// account. An empty list has no administrators.
bool Config::is_admin(std::string_view email) const {
  std::string folded = text::fold(email);
  return std::any_of(admins.begin(), admins.end(),
                     [&](const std::string& admin) { return text::fold(admin) == folded; });
}

}  // namespace tallyhold
