#include "app/program_start.h"

#include <stdexcept>
#include <system_error>

namespace tallyhold::app {

ProgramStart find_program_start(int argc, char** argv) {
  std::error_code error;
  // /proc/self/exe names the file this process runs; once an update has
  // renamed a new file over it, the link names the old, deleted one. So the
  // path is taken now and kept.
  auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) {
    throw std::runtime_error("cannot find the program's own file: " + error.message());
  }
  return {std::move(executable), std::vector<std::string>(argv, argv + argc)};
}

}  // namespace tallyhold::app
