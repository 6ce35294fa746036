#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "update/https_get.h"
#include "update/installer_kind.h"
#include "update/update_manifest.h"
#include "update/update_settings.h"

// The update's steps as the service runs them, each on a background thread:
// check, download and verify, install. Transport and file system are
// handed in, so the rules between them are tested without a network.
namespace tallyhold::update {

// Asks the endpoint (Accept: application/json, the User-Agent, nothing
// else). Nothing when there is no newer version; throws UpdateError.
std::optional<UpdateOffer> check_for_update(const UpdateSettings& settings, const HttpsGetter& get);

// Progress messages as the download reports them on its channel.
nlohmann::json download_started_message(std::optional<std::uint64_t> content_length);
nlohmann::json download_progress_message(std::size_t chunk_length);
nlohmann::json download_finished_message();

// A downloaded installer whose signature verified.
struct VerifiedInstaller {
  std::string bytes;
  InstallerKind kind;
};

// Downloads the offered installer (Accept: application/octet-stream),
// reporting start, every chunk and the end on `progress`; then checks its
// minisign signature against the build's public key and recognises it.
// Throws UpdateError; nothing is returned that did not verify.
VerifiedInstaller download_verified_installer(
    const UpdateSettings& settings, const UpdateOffer& offer, const HttpsGetter& get,
    const std::function<void(const nlohmann::json&)>& progress);

// Linux: the verified program replaces `executable` (written beside it, then
// renamed over it). Throws UpdateError.
void install_linux_program(const VerifiedInstaller& installer,
                           const std::filesystem::path& executable);

}  // namespace tallyhold::update
