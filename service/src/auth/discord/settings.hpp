#pragma once
#include <string>
#include <string_view>

namespace tallyhold {

inline constexpr std::string_view kDiscordBase = "https://discord.com";
// Where Discord sends the browser back to, below the service's address.
inline constexpr std::string_view kDiscordCallbackPath = "/api/v1/auth/discord/callback";

// The Discord application the service signs users in with. The secret is
// read from a file at start and is never printed or logged.
struct DiscordSettings {
  // Discord's address; its endpoints are below it. Another one only for tests.
  std::string base{kDiscordBase};
  std::string client_id;
  std::string client_secret;
  // Empty in the settings read at start means the service's own address +
  // kDiscordCallbackPath, known once the port is bound.
  std::string redirect_uri;
};

}  // namespace tallyhold
