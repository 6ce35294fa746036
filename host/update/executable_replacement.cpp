/*
 * Installs a new program file by writing it beside the old one and renaming it into place, so the
 * old file stays whole until that last step. The calls go create_beside, write, finish, commit; an
 * object dropped before commit() deletes its file. A flock on the open descriptor marks a staged
 * file as in use, and the sweep for left-overs removes a file after taking that lock itself.
 * MappedFile stands apart and gives a read-only view of a file's bytes.
 */
#include "update/executable_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "update/update_error.h"

namespace tallyhold::update {

namespace {

static_assert(kStagedRandomLength == 6, "mkostemp fills six X");

// Callers copy errno into a local first, because building the message around this call may
// allocate and change errno.
std::string os_error(int code) { return std::strerror(code); }

// Owns one descriptor and closes it on each way out of a scope, exceptions included. Closing also
// drops a flock taken through it, which is how remove_if_unheld() gives its lock back.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor closes nothing; create_beside() uses this to carry the
  // lock over into the StagedExecutable.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The old file's permission bits, owner-executable at least; 0755 when there
// is no old file.
mode_t new_file_mode(const std::filesystem::path& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return 0755;
  // An old mode of 04755 gives 0755 and 0644 gives 0744: the set-user-ID and set-group-ID bits do
  // not pass to the new file.
  return (old.st_mode & 07777 & ~(S_ISUID | S_ISGID)) | S_IXUSR;
}

// fsync on a file does not cover its folder entry, so the rename needs this to last through a
// power loss. Best effort: the new program is already in place, so a failure here is not reported.
void sync_folder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

[[noreturn]] void fail_creating(const std::filesystem::path& folder, int code) {
  if (code == EACCES || code == EPERM || code == EROFS) {
    throw UpdateError("cannot install the update: the program's folder " + folder.string() +
                      " is not writable; update the program the way it was installed");
  }
  throw UpdateError("cannot install the update: creating a file in " + folder.string() + ": " +
                    os_error(code));
}

// Removes `path` if it is a regular file no one holds locked; true if it did.
bool remove_if_unheld(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a symbolic link under this name, and O_NONBLOCK keeps the open from waiting
  // on a FIFO.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // an update is writing it
  // Still the file that was locked, not one put in its place meanwhile.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

}  // namespace

StagedExecutable StagedExecutable::create_beside(const std::filesystem::path& target) {
  const auto folder = target.parent_path();
  const auto pattern = (folder / ("." + target.filename().string() + std::string(kStagedInfix) +
                                  std::string(kStagedRandomLength, 'X')))
                           .string();
  // A starting program removes unlocked staged files; one may catch ours
  // between its creation and the lock, so that case starts over.
  for (int attempt = 0;; ++attempt) {
    // mkostemp writes the chosen characters into the string, so each attempt starts from a fresh
    // copy of the pattern.
    std::string name = pattern;
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
      const int code = errno;
      fail_creating(folder, code);
    }
    struct stat info {};
    // A sweep can win in two ways: it holds the lock, so flock fails, or it has already unlinked
    // the file, so the link count is 0 although the descriptor still works.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &info) == 0 &&
        info.st_nlink > 0) {
      return StagedExecutable(name, target, fd.release());
    }
    if (attempt == 3) {
      throw UpdateError("cannot install the update: " + name + " was removed while being created");
    }
  }
}

// The path is exchanged, not just moved, because a moved-from path has an unspecified value and
// the other destructor unlinks whatever it still names.
StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : staged_(std::exchange(other.staged_, {})),
      target_(std::move(other.target_)),
      fd_(std::exchange(other.fd_, -1)) {}

StagedExecutable::~StagedExecutable() {
  // Unlinked while the lock is still held, so no sweep can take the file between the two steps.
  if (!staged_.empty()) ::unlink(staged_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void StagedExecutable::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // write() may take fewer bytes than asked: 4 of 10 leaves 6 for the next round. A return of 0
    // sets no errno, so EIO is reported for it.
    const auto written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int code = written < 0 ? errno : EIO;
      throw UpdateError("cannot install the update: writing " + staged_.string() + ": " +
                        os_error(code));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void StagedExecutable::finish() {
  // The fsync has to come before the rename in commit(); otherwise a crash could leave the
  // program's name on a file whose contents never reached the disk.
  if (::fchmod(fd_, new_file_mode(target_)) != 0 || ::fsync(fd_) != 0) {
    const int code = errno;
    throw UpdateError("cannot install the update: writing " + staged_.string() + ": " +
                      os_error(code));
  }
}

void StagedExecutable::commit() {
  // Renaming leaves the old inode alone, so this works while the old program is running, when
  // opening its file for writing would fail with ETXTBSY.
  if (::rename(staged_.c_str(), target_.c_str()) != 0) {
    const int code = errno;
    throw UpdateError("cannot install the update: replacing " + target_.string() + ": " +
                      os_error(code));
  }
  staged_.clear();
  ::close(std::exchange(fd_, -1));
  sync_folder(target_.parent_path());
}

StagedExecutable stage_executable_beside(const std::filesystem::path& target,
                                         std::string_view bytes) {
  auto staged = StagedExecutable::create_beside(target);
  staged.write(bytes);
  staged.finish();
  return staged;
}

void replace_executable(const std::filesystem::path& target, std::string_view bytes) {
  stage_executable_beside(target, bytes).commit();
}

std::vector<std::filesystem::path> remove_stale_staged_files(const std::filesystem::path& target) {
  std::vector<std::filesystem::path> removed;
  const auto program_name = target.filename().string();
  std::error_code error;
  for (std::filesystem::directory_iterator entry(target.parent_path(), error), end;
       !error && entry != end; entry.increment(error)) {
    const auto& path = entry->path();
    // The name is tested first, so files with other names are not even opened.
    if (is_staged_name(path.filename().string(), program_name) && remove_if_unheld(path)) {
      removed.push_back(path);
    }
  }
  return removed;
}

MappedFile::MappedFile(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    const int code = errno;
    throw UpdateError("cannot read " + path.string() + ": " + os_error(code));
  }
  size_ = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of 0, so an empty file keeps data_ null and bytes() gives an empty view.
  if (size_ == 0) return;
  // The mapping stays valid after Fd closes the descriptor on return.
  data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (data_ == MAP_FAILED) {
    const int code = errno;
    data_ = nullptr;
    size_ = 0;
    throw UpdateError("cannot read " + path.string() + ": " + os_error(code));
  }
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace tallyhold::update
