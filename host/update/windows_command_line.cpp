/*
 * Builds the text that starts a Windows installer, either as a list of setup arguments or as one
 * msiexec parameter string. The msiexec form quotes twice: each start argument for the program,
 * then the joined line for the property value.
 */
#include "update/windows_command_line.h"

namespace tallyhold::update {

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  // Backslashes are held back until the next character shows whether they must be doubled.
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote gives 1 * 2 + 1 = 3: two for the backslash, one to escape the
      // quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');  // they precede the closing quote
  quoted += '"';
  return quoted;
}

std::string join_windows_command_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& argument : arguments) {
    // Testing the line is enough to place separators, because even an empty argument is written as
    // two quotes.
    if (!line.empty()) line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

std::vector<std::string> setup_program_arguments(
    InstallMode mode, const std::vector<std::string>& program_arguments) {
  std::vector<std::string> arguments;
  switch (mode) {
    case InstallMode::passive:
      arguments = {"/P", "/R"};
      break;
    case InstallMode::quiet:
      arguments = {"/S", "/R"};
      break;
    case InstallMode::basic_ui:
      break;
  }
  arguments.insert(arguments.end(), {"/UPDATE", "/ARGS"});
  arguments.insert(arguments.end(), program_arguments.begin(), program_arguments.end());
  return arguments;
}

std::string msiexec_parameters(std::string_view package_path, InstallMode mode,
                               const std::vector<std::string>& program_arguments) {
  const char* mode_argument = mode == InstallMode::passive ? "/passive"
                              : mode == InstallMode::quiet ? "/quiet"
                                                           : "/qb+";
  std::string launch_arguments;
  // The argument a b is first quoted as "a b", then becomes ""a b"" inside the property's own
  // quotes.
  for (const char c : join_windows_command_line(program_arguments)) {
    launch_arguments += c;
    if (c == '"') launch_arguments += '"';
  }
  return "/i " + quote_windows_argument(package_path) + " " + mode_argument +
         " /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"" + launch_arguments + "\"";
}

}  // namespace tallyhold::update
