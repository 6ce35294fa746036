#pragma once

#include "bridge/dispatcher.h"
#include "shell/shell.h"

namespace tallyhold::bridge {

// The options of window.create, checked: a label, an absolute http, https
// or embedded address, a title, a positive inner size, centring, resizing
// and a user agent. Anything not given keeps the main window's default.
shell::WindowOptions window_options_from(const Json& args);

// window.create: opens a further top-level window with its own web view;
// resolves with null once it exists, rejects when the label is taken.
void add_window_commands(Dispatcher& dispatcher, shell::Shell& shell);

}  // namespace tallyhold::bridge
