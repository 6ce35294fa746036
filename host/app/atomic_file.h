#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyhold::app {

struct FileWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes `content` to `path` whole or not at all: into a new file beside it,
// flushed to disk, then renamed over the target. On any failure the target is
// as it was, the partial file is gone, and FileWriteError names the path and
// the reason. The new file is readable by everyone, writable by its owner.
void write_file_atomically(const std::string& path, std::string_view content);

}  // namespace tallyhold::app
