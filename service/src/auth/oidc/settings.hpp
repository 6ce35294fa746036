#pragma once
#include <string>
#include <string_view>

namespace tallyhold {

inline constexpr std::string_view kGoogleIssuer = "https://accounts.google.com";
// Where the OpenID provider sends the browser back to, below the service's address.
inline constexpr std::string_view kOidcCallbackPath = "/api/v1/auth/google/callback";

// The OpenID Connect client the service signs users in with. The secret is
// read from a file at start and is never printed or logged.
struct OidcSettings {
  std::string issuer{kGoogleIssuer};
  std::string client_id;
  std::string client_secret;
  // The provider sends the browser back here. Empty in the settings read at
  // start means the service's own address + kOidcCallbackPath, known only
  // once the port is bound; the client is always given the full address.
  std::string redirect_uri;
};

}  // namespace tallyhold
