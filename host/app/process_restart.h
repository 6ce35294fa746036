#pragma once

#include <string>
#include <vector>

namespace tallyhold::app {

// Replaces this process with a fresh start of the same executable and the
// arguments it was started with. Returns only by throwing.
[[noreturn]] void restart_process(const std::vector<std::string>& args);

}  // namespace tallyhold::app
