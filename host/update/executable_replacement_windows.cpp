// Windows: the verified installer is written into a new folder under the
// user's temporary folder, and started from there (update_steps_windows.cpp).
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#include <utility>

#include "app/windows_text.h"
#include "update/executable_replacement.h"
#include "update/update_error.h"

namespace tallyhold::update {

namespace {

using app::windows_error_text;

std::filesystem::path temp_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // On success the length leaves out the closing null; when the buffer is too small it is the size
  // needed instead. A value over MAX_PATH therefore means the buffer holds no usable path.
  if (length == 0 || length > MAX_PATH) {
    throw UpdateError("cannot install the update: the temporary folder is not known");
  }
  return std::filesystem::path(std::wstring(buffer, length));
}

std::string random_letters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::string out;
  for (std::size_t i = 0; i < kStagedRandomLength; ++i) {
    // sizeof counts the closing null, so the 1 taken off leaves 36 characters; a seed value of 37
    // gives index 1, the letter b.
    out += kLetters[seed() % (sizeof kLetters - 1)];
  }
  return out;
}

// Removes a staged folder's files and the folder; a file still open (an
// update writing it, an installer running from it) stays, and so does the
// folder then.
bool remove_folder_if_unheld(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // The result is not checked, because RemoveDirectoryW removes only an empty folder: one file
    // left behind makes it fail, and that alone decides what is returned.
    DeleteFileW(entry->path().wstring().c_str());
  }
  return RemoveDirectoryW(folder.wstring().c_str()) != 0;
}

}  // namespace

// For a target named tool.exe this makes a folder such as .tool.exe.update-abc123 with
// tool.download inside it. Nothing is written beside the program itself.
StagedExecutable StagedExecutable::create_beside(const std::filesystem::path& target) {
  const auto temp = temp_folder();
  for (int attempt = 0;; ++attempt) {
    const auto folder =
        temp / ("." + target.filename().string() + std::string(kStagedInfix) + random_letters());
    // Fails when the name is already taken, so an existing folder and whatever it holds are not
    // reused. A clash gets new random letters, and the ninth one in a row is reported.
    if (!CreateDirectoryW(folder.wstring().c_str(), nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_ALREADY_EXISTS && attempt < 8) continue;
      throw UpdateError("cannot install the update: creating a folder in " + temp.string() + ": " +
                        windows_error_text(code));
    }
    const auto file = folder / (target.stem().string() + ".download");
    // _O_BINARY is needed because in text mode the runtime turns each line feed byte into two
    // bytes, which would damage the installer.
    int fd = -1;
    // Others may read it (the signature check maps it) but not write it.
    if (_wsopen_s(&fd, file.wstring().c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                  _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0) {
      // Read before RemoveDirectoryW, which may set an error of its own. The folder is removed by
      // hand because no StagedExecutable exists yet to do it.
      const DWORD code = GetLastError();
      RemoveDirectoryW(folder.wstring().c_str());
      throw UpdateError("cannot install the update: creating " + file.string() + ": " +
                        windows_error_text(code));
    }
    return StagedExecutable(file, target, fd);
  }
}

// Leaves the source with an empty path and -1, so its destructor does not delete the folder that
// now belongs to the new object.
StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : staged_(std::exchange(other.staged_, {})),
      target_(std::move(other.target_)),
      fd_(std::exchange(other.fd_, -1)) {}

StagedExecutable::~StagedExecutable() {
  // The close comes first, the reverse of the Linux order: the file was opened without delete
  // sharing, so it could not be deleted while open and the folder would stay too.
  if (fd_ >= 0) _close(fd_);
  if (!staged_.empty()) remove_folder_if_unheld(staged_.parent_path());
}

void StagedExecutable::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // _write takes an unsigned count but returns an int, so one call is capped at 1 GiB, which
    // fits both. A body of 2.5 GiB goes out as 1, 1 and 0.5 GiB when each call writes all it is
    // given.
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const int written = _write(fd_, bytes.data(), chunk);
    if (written <= 0) {
      throw UpdateError("cannot install the update: writing " + staged_.string() + ": " +
                        windows_error_text(GetLastError()));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Only flushes to disk; the target's permission bits are not copied here.
void StagedExecutable::finish() {
  if (_commit(fd_) != 0) {
    throw UpdateError("cannot install the update: writing " + staged_.string() + ": " +
                      windows_error_text(GetLastError()));
  }
}

// Throws on every call and leaves the staged file to the destructor; keep_as() is the last step on
// Windows.
void StagedExecutable::commit() {
  throw UpdateError("cannot install the update: a Windows program is replaced by its installer");
}

std::filesystem::path StagedExecutable::keep_as(const std::filesystem::path& name) {
  // Windows would refuse to rename the file while this descriptor is open.
  if (fd_ >= 0) _close(std::exchange(fd_, -1));
  // `name` has to be a bare file name: with an absolute path, operator/ drops the folder
  // altogether.
  const auto kept = staged_.parent_path() / name;
  if (!MoveFileExW(staged_.wstring().c_str(), kept.wstring().c_str(), MOVEFILE_REPLACE_EXISTING)) {
    throw UpdateError("cannot install the update: naming " + kept.string() + ": " +
                      windows_error_text(GetLastError()));
  }
  // An empty path makes the destructor leave the folder alone. The folder keeps its staged name,
  // so remove_stale_staged_files() can clear it later, once nothing in it is open.
  staged_.clear();
  return kept;
}

StagedExecutable stage_executable_beside(const std::filesystem::path& target,
                                         std::string_view bytes) {
  auto staged = StagedExecutable::create_beside(target);
  staged.write(bytes);
  staged.finish();
  return staged;
}

std::vector<std::filesystem::path> remove_stale_staged_files(const std::filesystem::path& target) {
  std::vector<std::filesystem::path> removed;
  const auto program_name = target.filename().string();
  std::error_code error;
  std::filesystem::path temp;
  // Without a temporary folder there is nothing to sweep, so this gives an empty list rather than
  // an error.
  try {
    temp = temp_folder();
  } catch (const UpdateError&) {
    return removed;
  }
  for (std::filesystem::directory_iterator entry(temp, error), end; !error && entry != end;
       entry.increment(error)) {
    const auto& path = entry->path();
    // A failure in is_directory skips just this entry, because increment() sets `error` anew
    // before the loop tests it.
    if (entry->is_directory(error) && is_staged_name(path.filename().string(), program_name) &&
        remove_folder_if_unheld(path)) {
      removed.push_back(path);
    }
  }
  return removed;
}

MappedFile::MappedFile(const std::filesystem::path& path) {
  // Write sharing has to be granted because a StagedExecutable may still have the file open for
  // writing; without it this open would fail with a sharing violation.
  const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size{};
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
    const DWORD code = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    throw UpdateError("cannot read " + path.string() + ": " + windows_error_text(code));
  }
  size_ = static_cast<std::size_t>(size.QuadPart);
  // CreateFileMappingW refuses an empty file, so data_ stays null and bytes() gives an empty view.
  if (size_ == 0) {
    CloseHandle(file);
    return;
  }
  const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  // Kept now because the CloseHandle below may change the last error. The mapping holds the file
  // open by itself, so the handle can go at once.
  const DWORD map_error = GetLastError();
  CloseHandle(file);
  if (mapping != nullptr) {
    data_ = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  }
  const DWORD code = mapping == nullptr ? map_error : GetLastError();
  if (mapping != nullptr) CloseHandle(mapping);  // the view keeps it
  if (data_ == nullptr) {
    size_ = 0;
    throw UpdateError("cannot read " + path.string() + ": " + windows_error_text(code));
  }
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

}  // namespace tallyhold::update
