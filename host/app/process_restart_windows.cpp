#include <windows.h>

#include <system_error>

#include "app/process_restart.h"
#include "app/windows_text.h"
#include "update/windows_command_line.h"

namespace tallyhold::app {

// Windows has no exec: start the program file found at start-up as a new
// process with the same arguments, then end this one.
void restart_process(const ProgramStart& start) {
  std::vector<std::string> args = start.args;
  if (args.empty()) args.push_back(start.executable.string());
  std::wstring command_line = widen(update::join_windows_command_line(args));
  const std::wstring program = start.executable.wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "cannot restart");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ExitProcess(0);
}

}  // namespace tallyhold::app
