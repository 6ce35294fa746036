#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a downloaded Windows installer is started: the arguments of the setup
// program and of msiexec, and the command-line text they travel in. Pure
// text building, so it is tested on every platform.
namespace tallyhold::update {

enum class InstallMode { passive, quiet, basic_ui };

// One argument as Windows programs read it back (CommandLineToArgvW and the C
// runtime): left alone unless empty or holding a space, tab, line feed,
// vertical tab or double quote; otherwise wrapped in double quotes, with each
// quote escaped by a backslash and the backslashes before a quote (or before
// the closing quote) doubled.
std::string quote_windows_argument(std::string_view argument);

// Arguments quoted one by one and joined with single spaces.
std::string join_windows_command_line(const std::vector<std::string>& arguments);

// The setup program's arguments, in order: the mode's ("/P" "/R" when
// passive, "/S" "/R" when quiet, none for the basic interface), "/UPDATE",
// "/ARGS", then the program's own start arguments.
std::vector<std::string> setup_program_arguments(InstallMode mode,
                                                 const std::vector<std::string>& program_arguments);

// The parameters handed to msiexec: /i and the package, the mode ("/passive",
// "/quiet" or "/qb+"), "/promptrestart", "AUTOLAUNCHAPP=True" and
// LAUNCHAPPARGS="…" holding the program's own start arguments as one command
// line, each double quote in it doubled as Windows Installer property values
// need.
std::string msiexec_parameters(std::string_view package_path, InstallMode mode,
                               const std::vector<std::string>& program_arguments);

}  // namespace tallyhold::update
