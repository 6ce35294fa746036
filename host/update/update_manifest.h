#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/semantic_version.h"

namespace tallyhold::update {

// An absolute "https://" address with a host; the scheme in any case.
bool is_https_url(std::string_view url);

// Where one installer is and its minisign signature file, Base64-encoded.
struct InstallerEntry {
  std::string url;
  std::string signature;
  bool operator==(const InstallerEntry&) const = default;
};

// The update endpoint's answer, read by its rules: `version` (or `name`) with
// leading "v"s removed must be a semantic version; `pub_date`, when given, an
// RFC 3339 date-time; `platforms` maps platform keys to installers, and
// without it `url` and `signature` name the one installer. Members not listed
// here are ignored; an optional member that is null counts as absent.
struct UpdateManifest {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, InstallerEntry>> platforms;
  std::optional<InstallerEntry> installer;  // only when `platforms` is absent
  nlohmann::json received;                  // the object as it came
};

// Throws UpdateError naming what is wrong.
UpdateManifest parse_update_manifest(const nlohmann::json& body);

// The installer for this build and the platform keys its signature may name.
struct ChosenInstaller {
  InstallerEntry installer;
  std::vector<std::string> keys;
};

// The first of `keys` present in `platforms` (its signature must name that
// key), or the top-level entry when there are no platforms (any of `keys`).
// Throws UpdateError when none fits.
ChosenInstaller choose_installer(const UpdateManifest& manifest,
                                 const std::vector<std::string>& keys);

// An update worth installing: newer than the running version, with its
// installer and the platform keys the installer's signature may name.
struct UpdateOffer {
  UpdateManifest manifest;
  InstallerEntry installer;
  std::vector<std::string> platform_keys;
};

// Reads the endpoint's reply. 204: no update. Another 2xx: the body must be a
// valid manifest; no update unless its version is strictly greater than
// `running`. Any other status fails with "no valid release could be fetched".
// The chosen installer must be an HTTPS address.
// Throws UpdateError on every failure.
std::optional<UpdateOffer> read_check_reply(long status, std::string_view body,
                                            const SemanticVersion& running,
                                            const std::vector<std::string>& keys);

// What the interface is handed about an offered update.
nlohmann::json describe_offer(std::uint64_t resource_id, const SemanticVersion& running,
                              const UpdateOffer& offer);

}  // namespace tallyhold::update
