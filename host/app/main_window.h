#pragma once

#include "shell/shell.h"

namespace tallyhold::app {

// The one window created at start: label "main", the start page, 1280 x 800
// inner size, never smaller than 960 x 600, centred, resizable.
shell::WindowOptions main_window_options();

}  // namespace tallyhold::app
