#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "update/executable_replacement.h"
#include "update/https_get.h"
#include "update/installer_kind.h"
#include "update/update_manifest.h"
#include "update/update_settings.h"

// The update's steps as the service runs them, each on a background thread:
// check, download and verify, install. Transport and file system are
// handed in, so the rules between them are tested without a network.
namespace tallyhold::update {

// Asks the endpoint (Accept: application/json, the User-Agent, nothing
// else); the answer may be settings.manifest_limit bytes at most. Nothing
// when there is no newer version; throws UpdateError.
std::optional<UpdateOffer> check_for_update(const UpdateSettings& settings, const HttpsGetter& get);

// Progress messages as the download reports them on its channel.
nlohmann::json download_started_message(std::optional<std::uint64_t> content_length);
nlohmann::json download_progress_message(std::size_t chunk_length);
nlohmann::json download_finished_message();

// A downloaded installer whose signature verified, in a file staged beside
// the program it is to replace.
struct VerifiedInstaller {
  StagedExecutable file;
  InstallerKind kind;
};

// Before anything is fetched: the signature must be by the build's key and
// its trusted comment must name the offered version and platform key
// (check_release_comment). Then downloads the offered installer (Accept:
// application/octet-stream) into a file staged beside `executable`, at most
// settings.download_limit bytes, reporting start, every chunk and the end on
// `progress`; checks the file's minisign signature and recognises it.
// Throws UpdateError; nothing is returned that did not verify, and a file
// that did not is removed.
VerifiedInstaller download_verified_installer(
    const UpdateSettings& settings, const UpdateOffer& offer, const HttpsGetter& get,
    const std::function<void(const nlohmann::json&)>& progress,
    const std::filesystem::path& executable);

// Linux: the verified program is renamed over the one it was staged beside.
// Throws UpdateError.
void install_linux_program(VerifiedInstaller& installer);

// Windows: the verified installer is named for its kind in its temporary
// folder and started through the shell's "open" verb in a normal window, a
// setup program with setup_program_arguments() of the passive mode and
// `program_arguments`, a Windows Installer package through msiexec. Throws
// UpdateError; the caller ends the process once it has started.
void start_windows_installer(VerifiedInstaller& installer,
                             const std::vector<std::string>& program_arguments);

// Windows: ends the process with status 0 once an installer runs (the
// installer waits for the program's file to be free).
[[noreturn]] void end_process_for_installer();

}  // namespace tallyhold::update
