/*
 * Decides what kind of installer a download is from its leading bytes and the target's operating
 * system. A Windows target accepts two signatures, a Linux one an ELF program that passes the
 * header checks; whatever falls through ends in the one UpdateError.
 */
#include "update/installer_kind.h"

#include <cstdint>

#include "update/update_error.h"

namespace tallyhold::update {

namespace {

constexpr std::string_view kCompoundFileSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// A 64-bit little-endian ELF file of type executable or shared object
// (position-independent executables are the latter) for this processor.
bool is_linux_program(std::string_view bytes, std::string_view arch) {
  // A 64-bit ELF header takes 64 bytes, so the fixed offsets read below are in range.
  if (bytes.size() < 64 || !bytes.starts_with("\x7F"
                                              "ELF")) {
    return false;
  }
  // Unsigned, so that a byte of 0x80 or more does not turn negative before the shifts.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  constexpr std::uint8_t kClass64 = 2;
  constexpr std::uint8_t kLittleEndian = 1;
  constexpr std::uint16_t kExecutable = 2;
  constexpr std::uint16_t kSharedObject = 3;
  constexpr std::uint16_t kX86_64 = 62;
  if (byte(4) != kClass64 || byte(5) != kLittleEndian) return false;
  // Low byte first: 3 and 0 make 3, a shared object.
  const std::uint16_t type = byte(16) | byte(17) << 8;
  const std::uint16_t machine = byte(18) | byte(19) << 8;
  return (type == kExecutable || type == kSharedObject) && arch == "x86_64" && machine == kX86_64;
}

}  // namespace

InstallerKind recognise_installer(std::string_view bytes, const PlatformTarget& target) {
  if (target.os == "windows") {
    if (bytes.starts_with("MZ")) return InstallerKind::setup_program;
    if (bytes.starts_with(kCompoundFileSignature)) return InstallerKind::msi_package;
  } else if (target.os == "linux" && is_linux_program(bytes, target.arch)) {
    return InstallerKind::linux_program;
  }
  throw UpdateError("invalid updater binary format");
}

}  // namespace tallyhold::update
