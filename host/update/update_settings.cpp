/*
 * Fills the update settings from macros set by the build; a missing endpoint, public key or
 * download limit stops compilation.
 */
#include "update/update_settings.h"

#ifndef TALLYHOLD_UPDATE_ENDPOINT
#error "TALLYHOLD_UPDATE_ENDPOINT must come from the build"
#endif
#ifndef TALLYHOLD_UPDATE_PUBLIC_KEY
#error "TALLYHOLD_UPDATE_PUBLIC_KEY must come from the build"
#endif
#ifndef TALLYHOLD_UPDATE_DOWNLOAD_LIMIT_MIB
#error "TALLYHOLD_UPDATE_DOWNLOAD_LIMIT_MIB must come from the build"
#endif
#ifndef TALLYHOLD_UPDATE_EXTRA_CA
#define TALLYHOLD_UPDATE_EXTRA_CA ""
#endif

namespace tallyhold::update {

UpdateSettings compiled_update_settings(std::string_view running_version) {
  UpdateSettings settings;
  settings.endpoint = TALLYHOLD_UPDATE_ENDPOINT;
  settings.public_key = TALLYHOLD_UPDATE_PUBLIC_KEY;
  // Text that does not parse yields a default-constructed version, not an error.
  settings.running_version = parse_semantic_version(running_version).value_or(SemanticVersion{});
  settings.user_agent = "BRASK-Tallyhold-updater/" + std::string(running_version);
  settings.extra_ca_file = TALLYHOLD_UPDATE_EXTRA_CA;
  // MiB to bytes: 512 becomes 536,870,912. Widening to 64 bits before the shift keeps large limits
  // from overflowing int.
  settings.download_limit = std::uint64_t{TALLYHOLD_UPDATE_DOWNLOAD_LIMIT_MIB} << 20;
  return settings;
}

}  // namespace tallyhold::update
