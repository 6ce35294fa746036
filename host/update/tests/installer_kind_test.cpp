/*
 * Checks that an installer is recognised by its leading bytes and only for the platform it is
 * meant for. The tests pass real and near-miss beginnings through recognised, which calls
 * recognise_installer and turns a refusal into nullopt. elf builds headers whose fields can be set
 * one at a time, so each refused header differs from an accepted one in a single respect.
 */
#include "update/installer_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_folder.h"
#include "update/update_error.h"

namespace tallyhold::update {
namespace {

// The message is checked here, so each expected refusal also pins the error text.
std::optional<InstallerKind> recognised(const std::string& bytes, const PlatformTarget& target) {
  try {
    return recognise_installer(bytes, target);
  } catch (const UpdateError& failure) {
    EXPECT_STREQ(failure.what(), "invalid updater binary format");
    return std::nullopt;
  }
}

// An ELF header: 64-bit little-endian unless told otherwise.
std::string elf(std::uint16_t type, std::uint16_t machine, char elf_class = 2, char order = 1) {
  std::string header(64, '\0');
  // The literal is split because E and F are hex digits and would otherwise be read as part of the
  // \x7F escape.
  header.replace(0, 4,
                 "\x7F"
                 "ELF");
  header[4] = elf_class;
  header[5] = order;
  // Both fields are written low byte first, whatever order says: 183 puts 0xB7 at 18 and 0 at 19.
  header[16] = static_cast<char>(type & 0xFF);
  header[17] = static_cast<char>(type >> 8);
  header[18] = static_cast<char>(machine & 0xFF);
  header[19] = static_cast<char>(machine >> 8);
  return header + "rest of the program";
}

const std::string kMsi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package";

TEST(InstallerKind, WindowsTakesSetupProgramsAndPackages) {
  EXPECT_EQ(recognised("MZ\x90\x00 setup", kWindowsTarget), InstallerKind::setup_program);
  EXPECT_EQ(recognised(kMsi, kWindowsTarget), InstallerKind::msi_package);
  // Near misses: one letter, the wrong case, swapped letters, and kMsi one byte short of its
  // eight-byte signature.
  for (const auto& other :
       {std::string(""), std::string("M"), std::string("mz setup"), std::string("ZM"),
        kMsi.substr(0, 7), elf(3, 62), std::string("PK\x03\x04 zip")}) {
    EXPECT_EQ(recognised(other, kWindowsTarget), std::nullopt) << other;
  }
}

TEST(InstallerKind, LinuxTakesOnlyAProgramForItsProcessor) {
  EXPECT_EQ(recognised(elf(3, 62), kLinuxTarget), InstallerKind::linux_program);  // PIE
  EXPECT_EQ(recognised(elf(2, 62), kLinuxTarget), InstallerKind::linux_program);
  for (const auto& other : {
           elf(1, 62),                // relocatable object
           elf(4, 62),                // core dump
           elf(3, 183),               // aarch64
           elf(3, 62, 1),             // 32-bit
           elf(3, 62, 2, 2),          // big-endian
           elf(3, 62).substr(0, 40),  // cut before the header ends
           std::string("MZ setup"),
           kMsi,
           std::string("#!/bin/sh\n"),
           std::string(""),
       }) {
    EXPECT_EQ(recognised(other, kLinuxTarget), std::nullopt);
  }
}

TEST(InstallerKind, TheTestProgramItselfIsALinuxProgram) {
  // A header written by a real linker, as a check on the ones elf makes by hand.
  const auto self = testing::read_file("/proc/self/exe");
  EXPECT_EQ(recognised(self, kLinuxTarget), InstallerKind::linux_program);
}

}  // namespace
}  // namespace tallyhold::update
