#pragma once

#include <string>
#include <vector>

#include "app/app_commands.h"

namespace tallyhold::app {

// Starts the shell, registers the bridge commands, opens the main window on
// the embedded start page and runs until the last window has closed or the
// page asked to exit or restart. Throws when the shell cannot start.
ExitRequest run_host(const std::vector<std::string>& args);

}  // namespace tallyhold::app
