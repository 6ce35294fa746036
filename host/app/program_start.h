#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tallyhold::app {

// How this process was started: the program file by its real path (found
// once, at start-up, before an update can replace the file) and the
// arguments, the program's name first.
struct ProgramStart {
  std::filesystem::path executable;
  std::vector<std::string> args;
};

// Throws std::runtime_error when the program's own file cannot be found.
ProgramStart find_program_start(int argc, char** argv);

}  // namespace tallyhold::app
