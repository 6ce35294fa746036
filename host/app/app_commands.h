#pragma once

#include "bridge/dispatcher.h"
#include "shell/shell.h"

namespace tallyhold::app {

// What the main loop's end should lead to.
struct ExitRequest {
  bool restart = false;
  int exit_code = 0;
};

// app.name, app.version, app.identifier.
void add_app_info_commands(bridge::Dispatcher& dispatcher);

// process.exit {code?} and process.restart: answer the page, then close
// every window so stored settings are flushed before the process ends.
void add_process_commands(bridge::Dispatcher& dispatcher, shell::Shell& shell,
                          ExitRequest& exit_request);

}  // namespace tallyhold::app
