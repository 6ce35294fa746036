#pragma once

#include <string_view>

#include "update/platform_target.h"

namespace tallyhold::update {

enum class InstallerKind {
  setup_program,  // a Windows executable ("MZ"): the NSIS setup program
  msi_package,    // a Windows Installer package (compound file)
  linux_program,  // an ELF executable for this processor: the new program itself
};

// Recognises a downloaded installer by its first bytes, keeping only the
// kinds `target` can install. Throws UpdateError "invalid updater binary
// format" otherwise.
InstallerKind recognise_installer(std::string_view bytes, const PlatformTarget& target);

}  // namespace tallyhold::update
