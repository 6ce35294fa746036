#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/host_app.h"
#include "app/process_restart.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    const auto outcome = tallyhold::app::run_host(args);
    if (outcome.restart) tallyhold::app::restart_process(args);
    return outcome.exit_code;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "failed to run the application: %s\n", error.what());
    return 1;
  }
}
