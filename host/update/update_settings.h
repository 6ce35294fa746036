#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "update/platform_target.h"
#include "update/semantic_version.h"
#include "update/windows_command_line.h"

namespace tallyhold::update {

// What the update service is built with.
struct UpdateSettings {
  std::string endpoint;  // HTTPS only
  // The minisign public key file, Base64-encoded whole (152 characters);
  // paired with the key that signs the installers.
  std::string public_key;
  SemanticVersion running_version;
  std::string user_agent;
  std::string extra_ca_file;  // test builds only
  InstallMode windows_install_mode = InstallMode::passive;
  PlatformTarget target = kThisBuild;
  std::chrono::milliseconds stall_limit{std::chrono::seconds(60)};
  // The most an installer download (TALLYHOLD_UPDATE_DOWNLOAD_LIMIT_MIB) and
  // the manifest may be, announced or received.
  std::uint64_t download_limit = std::uint64_t{512} << 20;
  std::uint64_t manifest_limit = std::uint64_t{1} << 20;
};

// The settings compiled into this build, for the running version given.
UpdateSettings compiled_update_settings(std::string_view running_version);

}  // namespace tallyhold::update
