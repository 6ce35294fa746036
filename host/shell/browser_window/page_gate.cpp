/*
 * Turns a parsed request head, the server's port and the window secrets into one Decision, with no
 * I/O or state of its own. decide checks Host, method, target form and Origin before it looks at a
 * launch parameter or a cookie, and the first check that fails ends it. The label of the matching
 * secret travels in the Decision and tells the server which window is asking.
 */
#include "shell/browser_window/page_gate.h"

#include <optional>

namespace tallyhold::shell::browser_window {

namespace {

// Entries with an empty secret are skipped, so an empty value matches no window. The pointer leads
// into the caller's vector and lives no longer than it.
const WindowSecret* find_secret(const std::vector<WindowSecret>& secrets, std::string_view value) {
  for (const auto& entry : secrets) {
    if (!entry.secret.empty() && same_secret(entry.secret, value)) return &entry;
  }
  return nullptr;
}

Decision refuse(Verdict verdict, std::string reason) {
  return Decision{verdict, {}, {}, std::move(reason)};
}

// A repeated field counts as missing, so two keys fail. "keep-alive, Upgrade" passes as
// Connection. The server reads the key unchecked after this.
bool is_websocket_upgrade(const RequestHead& head) {
  const auto upgrade = single_field(head, "upgrade");
  const auto connection = single_field(head, "connection");
  const auto version = single_field(head, "sec-websocket-version");
  const auto key = single_field(head, "sec-websocket-key");
  return upgrade && has_token(*upgrade, "websocket") && connection &&
         has_token(*connection, "upgrade") && version && *version == "13" && key && !key->empty();
}

}  // namespace

std::string loopback_authority(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

std::string secret_cookie(std::string_view secret) {
  return std::string(kSecretCookie) + "=" + std::string(secret) +
         "; HttpOnly; SameSite=Strict; Path=/";
}

Decision decide(const RequestHead& head, std::uint16_t port,
                const std::vector<WindowSecret>& secrets) {
  // DNS rebinding: a foreign name resolving to 127.0.0.1 arrives with its own Host.
  const auto host = single_field(head, "host");
  if (!host || *host != loopback_authority(port)) {
    return refuse(Verdict::misdirected, "the Host is not " + loopback_authority(port));
  }
  if (head.method != "GET" && head.method != "HEAD") {
    return refuse(Verdict::bad_method, "only GET and HEAD are served");
  }
  if (!head.target.starts_with('/')) return refuse(Verdict::bad_request, "not an origin-form path");
  // A missing Origin passes here; only the bridge insists on one.
  const auto origins = field_values(head, "origin");
  const auto own_origin = "http://" + loopback_authority(port);
  for (const auto origin : origins) {
    if (origin != own_origin) return refuse(Verdict::refused, "a foreign Origin");
  }

  const auto path = std::string(target_path(head.target));
  // Comes before the cookie check because a first launch has no cookie yet. The path leaves out
  // the query, so "/a?launch=x" redirects to "/a".
  if (const auto launch = query_value(head.target, kLaunchParameter)) {
    const auto* window = find_secret(secrets, *launch);
    if (window == nullptr) return refuse(Verdict::refused, "an unknown launch secret");
    return Decision{Verdict::launch, window->label, path, {}};
  }

  std::optional<std::string> held;
  for (const auto cookies : field_values(head, "cookie")) {
    if (auto value = cookie_value(cookies, kSecretCookie)) held = std::move(value);
  }
  const auto* window = held ? find_secret(secrets, *held) : nullptr;
  if (window == nullptr) return refuse(Verdict::refused, "no window secret");

  if (path == kBridgePath) {
    // The page's own script opens the socket, so it must name our origin.
    if (origins.size() != 1) return refuse(Verdict::refused, "a bridge request without Origin");
    if (!is_websocket_upgrade(head)) return refuse(Verdict::bad_request, "not a WebSocket upgrade");
    return Decision{Verdict::websocket, window->label, path, {}};
  }
  return Decision{Verdict::asset, window->label, path, {}};
}

}  // namespace tallyhold::shell::browser_window
