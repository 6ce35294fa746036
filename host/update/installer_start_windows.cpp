/*
 * Starts a verified installer through the Windows shell, choosing by its kind how it is launched.
 * The file is first kept under a name with the fitting extension; a setup program is then opened
 * directly, while a package is passed to msiexec.exe as a parameter. Failures are thrown as
 * UpdateError, and ending the process is a separate call.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "app/windows_text.h"
#include "update/update_error.h"
#include "update/update_steps.h"
#include "update/windows_command_line.h"

namespace tallyhold::update {

namespace {

constexpr InstallMode kInstallMode = InstallMode::passive;

void open_with_shell(const std::wstring& file, const std::string& parameters) {
  const auto wide_parameters = app::widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC completes the launch before returning, as this process may end soon after; NO_UI
  // leaves errors to the exception below.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    throw UpdateError("cannot start the installer: " + app::windows_error_text(GetLastError()));
  }
}

}  // namespace

void start_windows_installer(VerifiedInstaller& installer,
                             const std::vector<std::string>& program_arguments) {
  const auto stem = installer.file.path().stem().wstring();
  switch (installer.kind) {
    case InstallerKind::setup_program: {
      const auto setup = installer.file.keep_as(stem + L"-setup.exe");
      open_with_shell(setup.wstring(), join_windows_command_line(setup_program_arguments(
                                           kInstallMode, program_arguments)));
      return;
    }
    case InstallerKind::msi_package: {
      const auto package = installer.file.keep_as(stem + L".msi");
      open_with_shell(L"msiexec.exe",
                      msiexec_parameters(package.string(), kInstallMode, program_arguments));
      return;
    }
    case InstallerKind::linux_program:
      break;
  }
  throw UpdateError("invalid updater binary format");
}

// ExitProcess does not unwind the stack, so destructors of live local objects do not run.
void end_process_for_installer() { ExitProcess(0); }

}  // namespace tallyhold::update
