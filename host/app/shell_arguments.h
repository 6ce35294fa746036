#pragma once

#include <string>
#include <vector>

#include "shell/shell.h"

namespace tallyhold::app {

// The window backend the user chose on the command line, in every build:
// --shell=webkit|browser and --browser=PATH (which alone means the browser
// backend). Without either: WebKitGTK when the build has it, else the
// browser. `error` says what is wrong with the arguments (empty when nothing).
struct ShellArguments {
  shell::ShellChoice choice;
  std::string error;
};

// `args` as the program got them, its own name first.
ShellArguments shell_arguments(const std::vector<std::string>& args, bool webkit_built);

}  // namespace tallyhold::app
