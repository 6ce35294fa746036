#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/browser_window/http_request.h"

// What the page server does with one request: only the windows' own pages,
// on the exact loopback address, holding their window's secret, get an answer.
namespace tallyhold::shell::browser_window {

inline constexpr std::string_view kSecretCookie = "tallyhold_window";
inline constexpr std::string_view kLaunchParameter = "launch";
inline constexpr std::string_view kBridgePath = "/__tallyhold/bridge";
inline constexpr std::string_view kPageScriptPath = "/__tallyhold/page.js";

struct WindowSecret {
  std::string label;
  std::string secret;
};

enum class Verdict {
  launch,       // redirect to the clean address, setting the secret's cookie
  asset,        // answer from the asset table (or the page script)
  websocket,    // upgrade to the bridge
  refused,      // 403: no or a wrong secret, a foreign Origin
  misdirected,  // 421: the Host is not this server's loopback address
  bad_method,   // 405
  bad_request,  // 400
};

struct Decision {
  Verdict verdict = Verdict::refused;
  std::string label;  // the window whose secret the request holds
  std::string path;   // asset path, or where a launch redirects
  std::string reason;
};

// "127.0.0.1:PORT", the only Host and (with "http://") Origin accepted.
std::string loopback_authority(std::uint16_t port);

Decision decide(const RequestHead& head, std::uint16_t port,
                const std::vector<WindowSecret>& secrets);

// The Set-Cookie value a launch answers with.
std::string secret_cookie(std::string_view secret);

}  // namespace tallyhold::shell::browser_window
