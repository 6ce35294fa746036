#include "app/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tallyhold::app {

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw FileWriteError("could not save " + path + ": " + std::strerror(error));
}

// Owns the descriptor and the name of the partial file until it is renamed.
class PartialFile {
 public:
  explicit PartialFile(std::string name) : name_(std::move(name)) {
    fd_ = ::mkstemp(name_.data());
    if (fd_ < 0) name_.clear();
  }
  ~PartialFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Closes the descriptor; false (with errno set) when the last write failed.
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }
  // The file is the target's now: nothing to remove.
  void keep() { name_.clear(); }

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
  const std::filesystem::path target(path);
  if (path.empty() || !target.has_filename()) fail(path, EISDIR);
  // Beside the target, so the rename stays on one file system.
  const auto partial_name =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  PartialFile partial(partial_name);
  if (partial.fd() < 0) fail(path, errno);
  if (::fchmod(partial.fd(), 0644) != 0) fail(path, errno);
  for (std::size_t written = 0; written < content.size();) {
    const auto n = ::write(partial.fd(), content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(path, n < 0 ? errno : EIO);
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(partial.fd()) != 0) fail(path, errno);
  if (!partial.close()) fail(path, errno);
  if (::rename(partial.name().c_str(), path.c_str()) != 0) fail(path, errno);
  partial.keep();
}

}  // namespace tallyhold::app
