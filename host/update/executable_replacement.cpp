#include "update/executable_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "update/update_error.h"

namespace tallyhold::update {

namespace {

std::string os_error(int code) { return std::strerror(code); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so a failing close (a late write error) is seen.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

void write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int code = written < 0 ? errno : EIO;
      throw UpdateError("cannot install the update: writing " + path.string() + ": " +
                        os_error(code));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The old file's permission bits, owner-executable at least; 0755 when there
// is no old file.
mode_t new_file_mode(const std::filesystem::path& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return 0755;
  return (old.st_mode & 07777 & ~(S_ISUID | S_ISGID)) | S_IXUSR;
}

void sync_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : staged_(std::exchange(other.staged_, {})), target_(std::move(other.target_)) {}

StagedExecutable::~StagedExecutable() {
  if (!staged_.empty()) ::unlink(staged_.c_str());
}

void StagedExecutable::commit() {
  if (::rename(staged_.c_str(), target_.c_str()) != 0) {
    const int code = errno;
    throw UpdateError("cannot install the update: replacing " + target_.string() + ": " +
                      os_error(code));
  }
  staged_.clear();
  sync_folder(target_.parent_path());
}

StagedExecutable stage_executable_beside(const std::filesystem::path& target,
                                         std::string_view bytes) {
  const auto folder = target.parent_path();
  std::string name = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int raw = ::mkostemp(name.data(), O_CLOEXEC);
  if (raw < 0) {
    const int code = errno;
    if (code == EACCES || code == EPERM || code == EROFS) {
      throw UpdateError("cannot install the update: the program's folder " + folder.string() +
                        " is not writable; update the program the way it was installed");
    }
    throw UpdateError("cannot install the update: creating a file in " + folder.string() + ": " +
                      os_error(code));
  }
  Fd fd(raw);
  StagedExecutable staged(name, target);  // from here on, removed again on failure
  write_all(fd.get(), bytes, name);
  if (::fchmod(fd.get(), new_file_mode(target)) != 0 || ::fsync(fd.get()) != 0 || fd.close() != 0) {
    const int code = errno;
    throw UpdateError("cannot install the update: writing " + name + ": " + os_error(code));
  }
  return staged;
}

void replace_executable(const std::filesystem::path& target, std::string_view bytes) {
  stage_executable_beside(target, bytes).commit();
}

}  // namespace tallyhold::update
