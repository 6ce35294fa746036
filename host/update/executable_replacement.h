#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::update {

// A new program file written beside the one it replaces, not yet in place:
// a hidden ".NAME.update-XXXXXX" in the program's folder, locked for as long
// as this object holds it (so a starting program leaves it alone). Dropped
// without commit(), it is removed and the old file stays as it was.
// On Windows the installer is not the program: ".NAME.update-XXXXXX" is a new
// folder under the user's temporary folder holding the download, which
// keep_as() names for the shell to start.
class StagedExecutable {
 public:
  // Creates the file, empty. A folder we may not write to fails with a
  // message saying so, and nothing is created. Throws UpdateError.
  static StagedExecutable create_beside(const std::filesystem::path& target);

  StagedExecutable(const StagedExecutable&) = delete;
  StagedExecutable& operator=(const StagedExecutable&) = delete;
  StagedExecutable(StagedExecutable&& other) noexcept;
  StagedExecutable& operator=(StagedExecutable&&) = delete;
  ~StagedExecutable();

  const std::filesystem::path& path() const { return staged_; }

  // Appends to the file. Throws UpdateError.
  void write(std::string_view bytes);

  // Gives the file the target's permission bits (owner-executable at least)
  // and syncs it to disk. Throws UpdateError.
  void finish();

  // Renames the staged file over the target in one step (same folder, so the
  // program path names either the whole old file or the whole new one), then
  // syncs the folder. Throws UpdateError, removing the staged file, on failure.
  void commit();

  // Windows: closes the file and renames it to `name` in its folder, where it
  // stays once this object goes. Gives its path. Throws UpdateError.
  std::filesystem::path keep_as(const std::filesystem::path& name);

 private:
  StagedExecutable(std::filesystem::path staged, std::filesystem::path target, int fd)
      : staged_(std::move(staged)), target_(std::move(target)), fd_(fd) {}

  std::filesystem::path staged_;
  std::filesystem::path target_;
  int fd_ = -1;  // open, and locked, until the object goes
};

// Writes `bytes` into a staged file beside `target` and finishes it. Throws
// UpdateError; on failure nothing is left behind.
StagedExecutable stage_executable_beside(const std::filesystem::path& target,
                                         std::string_view bytes);

// Stage, then commit: the Linux install of an update.
void replace_executable(const std::filesystem::path& target, std::string_view bytes);

// The part of a staged name between the program's name and the six random
// letters or digits.
inline constexpr std::string_view kStagedInfix = ".update-";
inline constexpr std::size_t kStagedRandomLength = 6;

// Whether `name` is one a staged file for the program called `program_name`
// gets: "." + program_name + ".update-" + six letters or digits.
bool is_staged_name(std::string_view name, std::string_view program_name);

// Removes the staged files beside `target` that no running update holds: the
// left-overs of one that was killed. Only regular files named by
// is_staged_name() for the target's own name are touched. Gives the paths
// removed; a file that cannot be looked at is left alone.
std::vector<std::filesystem::path> remove_stale_staged_files(const std::filesystem::path& target);

// A file's bytes, mapped read-only rather than read into memory.
class MappedFile {
 public:
  // Throws UpdateError.
  explicit MappedFile(const std::filesystem::path& path);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tallyhold::update
