/*
 * Finds how the program was started, runs the host with that, restarts the process if the outcome
 * asks for it and otherwise returns its exit code; a standard exception is printed and gives 1.
 */
#include <cstdio>
#include <exception>

#include "app/host_app.h"
#include "app/process_restart.h"
#include "app/program_start.h"

int main(int argc, char** argv) {
  try {
    const auto start = tallyhold::app::find_program_start(argc, argv);
    const auto outcome = tallyhold::app::run_host(start);
    if (outcome.restart) tallyhold::app::restart_process(start);
    return outcome.exit_code;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "failed to run the application: %s\n", error.what());
    return 1;
  }
}
