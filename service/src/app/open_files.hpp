#pragma once
#include <cstddef>

namespace tallyhold {

// Raises the soft limit on open files to the hard limit, so that the service
// can use every descriptor it is allowed; returns the soft limit now in force.
std::size_t raise_open_file_limit();

}  // namespace tallyhold
