/*
 * Decides whether a page may make a call, first by who is asking and then by what is asked for.
 * The page's address is cut down to its origin and must equal the embedded one, and the window
 * label and top-frame flag must match too. Nothing is remembered between calls, so each message is
 * judged on its own.
 */
#include "bridge/access_rules.h"

#include <algorithm>
#include <array>

namespace tallyhold::bridge {

namespace {

constexpr std::array<std::string_view, 16> kPermissionSet{
    "event.listen",    "event.unlisten",  "event.emit",      "event.emit_to",
    "app.name",        "app.version",     "app.identifier",  "window.create",
    "update.check",    "update.download", "update.install",  "update.download_and_install",
    "process.restart", "process.exit",    "resources.close", "dialog.save",
};

constexpr std::string_view kOwnCommand = "oauth_loopback";

// Folds only A to Z, whatever the locale, so other bytes stay as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

}  // namespace

std::string origin_of(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto authority_start = scheme_end + 3;
  const auto authority_end = uri.find_first_of("/?#", authority_start);
  auto authority = uri.substr(authority_start, authority_end == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : authority_end - authority_start);
  // Credentials never belong to the origin, and "a@b" must not pass for "a".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return {};
  return lower(uri.substr(0, scheme_end)) + "://" + lower(authority);
}

bool in_permission_set(std::string_view command) {
  return std::find(kPermissionSet.begin(), kPermissionSet.end(), command) != kPermissionSet.end();
}

bool is_own_command(std::string_view command) { return command == kOwnCommand; }

std::optional<std::string> refusal(const Caller& caller, std::string_view command) {
  const bool trusted = caller.window_label == kMainWindowLabel && caller.top_frame &&
                       origin_of(caller.page_uri) == kEmbeddedOrigin;
  // Refusing here, before the name is looked at, gives an outside page the same text for known and
  // unknown commands.
  if (!trusted) return "this page may not call the host";
  if (is_own_command(command) || in_permission_set(command)) return std::nullopt;
  return "unknown command: " + std::string(command);
}

}  // namespace tallyhold::bridge
