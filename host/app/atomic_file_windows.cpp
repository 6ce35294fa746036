#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "app/atomic_file.h"
#include "app/windows_text.h"

namespace tallyhold::app {

namespace {

// The common failures read as they do on Linux (the C runtime's texts, the
// same under Wine and Windows); others in the system's words.
std::string reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::strerror(ENOSPC);
    case ERROR_DIRECTORY:
      return std::strerror(EISDIR);
    default:
      return windows_error_text(error);
  }
}

[[noreturn]] void fail(const std::string& path, DWORD error) {
  throw FileWriteError("could not save " + path + ": " + reason(error));
}

std::wstring random_suffix() {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::wstring out;
  for (int i = 0; i < 6; ++i) out += kLetters[seed() % (sizeof kLetters / sizeof(wchar_t) - 1)];
  return out;
}

// Owns the handle and the name of the partial file until it is renamed.
class PartialFile {
 public:
  explicit PartialFile(const std::filesystem::path& target) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      name_ = (target.parent_path() / (L"." + target.filename().wstring() + L"." + random_suffix()))
                  .wstring();
      handle_ = CreateFileW(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (handle_ == INVALID_HANDLE_VALUE) name_.clear();
  }
  ~PartialFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!name_.empty()) DeleteFileW(name_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  HANDLE handle() const { return handle_; }
  const std::wstring& name() const { return name_; }
  bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }
  void keep() { name_.clear(); }

 private:
  std::wstring name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
  const std::filesystem::path target(widen(path));
  if (path.empty() || !target.has_filename()) fail(path, ERROR_DIRECTORY);
  PartialFile partial(target);
  if (partial.handle() == INVALID_HANDLE_VALUE) fail(path, GetLastError());
  for (std::size_t written = 0; written < content.size();) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1 << 30));
    DWORD n = 0;
    if (!WriteFile(partial.handle(), content.data() + written, chunk, &n, nullptr)) {
      fail(path, GetLastError());
    }
    written += n;
  }
  if (!FlushFileBuffers(partial.handle())) fail(path, GetLastError());
  if (!partial.close()) fail(path, GetLastError());
  if (!MoveFileExW(partial.name().c_str(), target.wstring().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail(path, GetLastError());
  }
  partial.keep();
}

}  // namespace tallyhold::app
