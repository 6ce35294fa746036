#pragma once

#include <filesystem>
#include <string_view>

namespace tallyhold::update {

// Whether a dpkg file list (one installed path a line, as in
// /var/lib/dpkg/info/NAME.list) names the program's file.
bool file_list_names(std::string_view file_list, const std::filesystem::path& program);

// Whether the package `package` installed the program: a program the package
// manager owns must not replace its own file, so self-update stays off and
// updates come through the package manager. Only that package's file list
// in dpkg's database folder `dpkg_info` is read; none means no.
bool installed_by_package(const std::filesystem::path& program, std::string_view package,
                          const std::filesystem::path& dpkg_info = "/var/lib/dpkg/info");

}  // namespace tallyhold::update
