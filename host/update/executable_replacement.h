#pragma once

#include <filesystem>
#include <string_view>

namespace tallyhold::update {

// A new program file written beside the one it replaces, not yet in place.
// Dropped without commit(), it is removed and the old file stays as it was.
class StagedExecutable {
 public:
  StagedExecutable(std::filesystem::path staged, std::filesystem::path target)
      : staged_(std::move(staged)), target_(std::move(target)) {}
  StagedExecutable(const StagedExecutable&) = delete;
  StagedExecutable& operator=(const StagedExecutable&) = delete;
  StagedExecutable(StagedExecutable&& other) noexcept;
  StagedExecutable& operator=(StagedExecutable&&) = delete;
  ~StagedExecutable();

  const std::filesystem::path& path() const { return staged_; }

  // Renames the staged file over the target in one step (same folder, so the
  // program path names either the whole old file or the whole new one), then
  // syncs the folder. Throws UpdateError, removing the staged file, on failure.
  void commit();

 private:
  std::filesystem::path staged_;
  std::filesystem::path target_;
};

// Writes `bytes` into a fresh file in the folder of `target`, with the
// target's permission bits (owner-executable at least), and syncs it to disk.
// A folder we may not write to fails with a message saying so, and nothing
// is created. Throws UpdateError; on failure nothing is left behind.
StagedExecutable stage_executable_beside(const std::filesystem::path& target,
                                         std::string_view bytes);

// Stage, then commit: the Linux install of an update.
void replace_executable(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tallyhold::update
