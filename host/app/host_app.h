#pragma once

#include "app/app_commands.h"
#include "app/program_start.h"

namespace tallyhold::app {

// Starts the shell, registers the bridge commands, opens the main window on
// the embedded start page and runs until the last window has closed or the
// page asked to exit or restart. Throws when the shell cannot start or the
// main window's page cannot be shown.
ExitRequest run_host(const ProgramStart& start);

}  // namespace tallyhold::app
