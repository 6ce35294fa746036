/*
 * Turns the update endpoint's reply into no update or a checked offer, and an offer into JSON for
 * the interface. read_check_reply drives the rest: it sorts the status, parses the body into an
 * UpdateManifest, compares versions, then picks an installer and checks its address. Problems are
 * thrown as UpdateError. Nothing here downloads, verifies a signature or keeps state between
 * calls.
 */
#include "update/update_manifest.h"

#include "update/rfc3339.h"
#include "update/update_error.h"

namespace tallyhold::update {

namespace {

using nlohmann::json;

// A member that may be absent (or null); present, it must be text.
std::optional<std::string> optional_text(const json& object, const char* name) {
  const auto member = object.find(name);
  if (member == object.end() || member->is_null()) return std::nullopt;
  if (!member->is_string()) {
    throw UpdateError(std::string("the update manifest's `") + name + "` is not text");
  }
  return member->get<std::string>();
}

InstallerEntry installer_entry(const json& entry, const std::string& key) {
  if (!entry.is_object()) {
    throw UpdateError("the update manifest's platform entry \"" + key + "\" is not an object");
  }
  auto url = optional_text(entry, "url");
  auto signature = optional_text(entry, "signature");
  if (!url) throw UpdateError("the `url` field was not set on the updater response");
  if (!signature) throw UpdateError("the `signature` field was not set on the updater response");
  return {std::move(*url), std::move(*signature)};
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  // The scheme alone names no host; returning here also keeps the loop's indexing in range.
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kScheme[i]) return false;
  }
  const auto host_end = url.find_first_of("/?#", kScheme.size());
  return host_end != kScheme.size();
}

UpdateManifest parse_update_manifest(const json& body) {
  if (!body.is_object()) throw UpdateError("the update manifest is not a JSON object");
  UpdateManifest manifest;
  manifest.received = body;

  auto version_text = optional_text(body, "version");
  // `name` is read only when `version` is absent or null; a `version` that is present but
  // malformed fails below without trying `name`.
  if (!version_text) version_text = optional_text(body, "name");
  if (!version_text) throw UpdateError("the update manifest names no version");
  const auto version = parse_semantic_version(*version_text);
  if (!version) {
    throw UpdateError("the update manifest's version is not a semantic version: " + *version_text);
  }
  manifest.version = *version;

  manifest.notes = optional_text(body, "notes");
  manifest.pub_date = optional_text(body, "pub_date");
  if (manifest.pub_date && !is_rfc3339_date_time(*manifest.pub_date)) {
    throw UpdateError("the update manifest's pub_date is not an RFC 3339 date-time: " +
                      *manifest.pub_date);
  }

  if (const auto platforms = body.find("platforms");
      platforms != body.end() && !platforms->is_null()) {
    if (!platforms->is_object()) {
      throw UpdateError("the update manifest's `platforms` is not an object");
    }
    // Set even for an empty object, so choose_installer then throws instead of falling back to the
    // top-level entry.
    manifest.platforms.emplace();
    // Entries for other platforms are checked too, so one malformed entry rejects the whole
    // manifest.
    for (const auto& [key, entry] : platforms->items()) {
      manifest.platforms->emplace(key, installer_entry(entry, key));
    }
  } else {
    manifest.installer = installer_entry(body, "");
  }
  return manifest;
}

ChosenInstaller choose_installer(const UpdateManifest& manifest,
                                 const std::vector<std::string>& keys) {
  // parse_update_manifest sets `installer` whenever it leaves `platforms` unset; a manifest built
  // another way must do the same, or this dereferences an empty optional.
  if (!manifest.platforms) return {*manifest.installer, keys};
  for (const auto& key : keys) {
    if (const auto found = manifest.platforms->find(key); found != manifest.platforms->end()) {
      return {found->second, {key}};
    }
  }
  std::string tried;
  for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
  throw UpdateError("the update offers no installer for this platform (looked for " + tried + ")");
}

std::optional<UpdateOffer> read_check_reply(long status, std::string_view body,
                                            const SemanticVersion& running,
                                            const std::vector<std::string>& keys) {
  if (status == 204) return std::nullopt;
  if (status < 200 || status > 299) {
    throw UpdateError("no valid release could be fetched (status " + std::to_string(status) + ")");
  }
  // With `false`, a syntax error comes back as a discarded value instead of a json exception, so
  // it can be reported as UpdateError.
  const auto parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) throw UpdateError("the update manifest is not JSON");
  auto manifest = parse_update_manifest(parsed);
  // Decided before an installer is chosen: a manifest that is not newer gives no update even when
  // it lacks this platform.
  if (!(manifest.version > running)) return std::nullopt;
  auto [installer, signed_keys] = choose_installer(manifest, keys);
  if (!is_https_url(installer.url)) {
    throw UpdateError("updates are downloaded over HTTPS only, not from " + installer.url);
  }
  return UpdateOffer{std::move(manifest), std::move(installer), std::move(signed_keys)};
}

json describe_offer(std::uint64_t resource_id, const SemanticVersion& running,
                    const UpdateOffer& offer) {
  const auto& manifest = offer.manifest;
  // A missing date or note is sent as null, so the interface finds the same keys in each
  // description.
  return {
      {"rid", resource_id},
      {"currentVersion", to_string(running)},
      {"version", to_string(manifest.version)},
      {"date", manifest.pub_date ? json(*manifest.pub_date) : json(nullptr)},
      {"notes", manifest.notes ? json(*manifest.notes) : json(nullptr)},
      {"manifest", manifest.received},
  };
}

}  // namespace tallyhold::update
