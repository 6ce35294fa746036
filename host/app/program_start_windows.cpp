#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <stdexcept>

#include "app/program_start.h"
#include "app/windows_text.h"

namespace tallyhold::app {

// The C runtime's argv is in the ANSI code page; the wide command line holds
// every argument as given, so the arguments are read from it instead.
ProgramStart find_program_start(int, char**) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      throw std::runtime_error("cannot find the program's own file: " +
                               windows_error_text(GetLastError()));
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!wide) throw std::runtime_error("cannot read the program's command line");
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide.get()[i]));
  return {std::filesystem::path(path), std::move(args)};
}

}  // namespace tallyhold::app
