#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhold::update {

// Whether a dpkg file list (one installed path a line, as in
// /var/lib/dpkg/info/NAME.list) names the program's file.
bool file_list_names(std::string_view file_list, const std::filesystem::path& program);

// The package that installed the program, if any: a program the package
// manager owns must not replace its own file, so self-update stays off and
// updates come through the package manager. `dpkg_info` is dpkg's
// database folder; a folder that cannot be read means no package.
std::optional<std::string> owning_package(
    const std::filesystem::path& program,
    const std::filesystem::path& dpkg_info = "/var/lib/dpkg/info");

}  // namespace tallyhold::update
