#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/discord/settings.hpp"
#include "auth/oidc/settings.hpp"

namespace tallyhold {

inline constexpr std::string_view kDesktopOrigin = "tallyhold://app";

// The desktop app's browser window serves its page from its own loopback
// server: "http://127.0.0.1:" and a port, nothing else.
bool is_desktop_window_origin(std::string_view origin);

// The service's settings, from command-line flags with environment fallbacks.
struct HostPort {
  std::string host;
  int port = 0;
};

struct Config {
  std::string listen_host = "127.0.0.1";
  int listen_port = 8787;
  std::string db;
  std::optional<std::filesystem::path> ui_dir;
  std::vector<std::string> origins;  // from --origin; the own address is always added
  std::vector<std::string> admins;
  bool dev_signin = false;
  std::optional<std::filesystem::path> releases_dir;
  std::optional<std::string> tls_cert;
  std::optional<std::string> tls_key;
  std::optional<OidcSettings> oidc;        // set when a client id is configured
  std::optional<DiscordSettings> discord;  // set when a Discord client id is configured
  // Connections one client address may hold; the server's default when unset.
  std::optional<std::size_t> connections_per_client;
  // The memory the reply cache may hold, in MiB; 0 turns it off.
  std::size_t reply_cache_mib = 64;
  // The operators' listener (metrics, health, readiness); none by default.
  std::optional<HostPort> operations_listen;
  std::optional<std::string> metrics_token;  // /metrics then needs it as a bearer token
  bool access_log_json = false;

  bool tls() const { return tls_cert.has_value(); }
  // The service's own address, e.g. "http://127.0.0.1:8787".
  std::string own_origin() const;
  // The origins the service's own pages are served from: the own address and
  // those given with --origin (lower case). Sign-ins return only to these, and
  // only they may post the development sign-in form.
  std::vector<std::string> page_origins() const;
  // Allowed for CORS: the own address, --origin and the desktop origin.
  bool origin_allowed(std::string_view origin) const;
  // The OpenID settings with the return address filled in (the default one
  // names the bound port, so ask after binding); nullopt without a client.
  std::optional<OidcSettings> oidc_client() const;
  // The same for Discord.
  std::optional<DiscordSettings> discord_client() const;
  bool is_admin(std::string_view email) const;
};

// The outcome of reading the command line: a config to run with, or a text to
// print and an exit status (help, or a bad flag).
struct ParsedArguments {
  std::optional<Config> config;
  std::string message;
  int exit_code = 0;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

ParsedArguments parse_arguments(const std::vector<std::string>& args,
                                const EnvironmentLookup& environment);

// The SQLite file in the per-user data folder.
std::filesystem::path default_database_path(const EnvironmentLookup& environment);

std::string usage_text();

}  // namespace tallyhold
