#pragma once

#include "app/program_start.h"

namespace tallyhold::app {

// Replaces this process with a fresh start of the program file found at
// start-up (after an update, the new version) with the same arguments.
// Returns only by throwing.
[[noreturn]] void restart_process(const ProgramStart& start);

}  // namespace tallyhold::app
