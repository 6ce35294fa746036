/*
 * Runs the browser through Win32 calls, looks up installed ones in the registry and supplies
 * files, environment values and random bytes. Text is UTF-8 towards callers and UTF-16 at most
 * system calls, with widen and narrow as the crossing between them. The constructor leaves the
 * process handle and id in Native; wait() blocks on the handle and then sets ended_, after which
 * ask_to_end and force_end do nothing.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/browser_window/browser_process.h"
#include "shell/browser_window/windows_text.h"
#include "shell/shell.h"
#include "update/windows_command_line.h"

namespace tallyhold::shell::browser_window {

namespace {

std::string last_error_text() {
  // Taken before any other call can overwrite it.
  const DWORD code = ::GetLastError();
  // FormatMessageW allocates this buffer itself, to be released with LocalFree; the pointer stays
  // null when the call fails.
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = text != nullptr ? narrow(text) : "unknown error";
  if (text != nullptr) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out + " (os error " + std::to_string(code) + ")";
}

// The default value of App Paths\<exe> under `root`, when it names a file.
std::optional<std::string> app_path(HKEY root, const wchar_t* exe) {
  const std::wstring key =
      std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
  wchar_t value[MAX_PATH * 2] = {};
  // The size is in bytes, not characters. A value too long for the buffer makes the call fail and
  // counts as not registered.
  DWORD size = sizeof value;
  // RRF_RT_REG_SZ takes REG_EXPAND_SZ values too, expanded; asking for
  // RRF_RT_REG_EXPAND_SZ without RRF_NOEXPAND fails the call outright.
  if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring path(value);
  // Some installers store the path in quotes.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') {
    path = path.substr(1, path.size() - 2);
  }
  // An entry can outlive the browser it named, so the path has to exist on disk.
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return narrow(path);
}

// EnumWindows calls this for each top-level window. The message is posted, not sent, so a browser
// that hangs does not block the host.
BOOL CALLBACK close_if_owned(HWND window, LPARAM process_id) {
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process_id) && ::IsWindowVisible(window)) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
  // TRUE goes on with the enumeration, so the process's other visible windows are asked too.
  return TRUE;
}

}  // namespace

// The first call measures, the second fills. Lengths are passed explicitly, so no terminator is
// counted: the two bytes C3 A9 become one wchar_t. Empty text returns early because the API
// rejects a length of 0.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Measures and fills like widen, in the other direction: a surrogate pair, two wchar_t, becomes
// four bytes. For CP_UTF8 the last two arguments have to be null.
std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

struct BrowserProcess::Native {
  // While this handle is open Windows does not give the process id to another process, so the
  // comparison in close_if_owned stays right.
  HANDLE process = nullptr;
  DWORD id = 0;
  ~Native() {
    if (process != nullptr) ::CloseHandle(process);
  }
};

BrowserProcess::BrowserProcess(const std::string& program, const std::vector<std::string>& args)
    : native_(std::make_unique<Native>()) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  // Not const, because CreateProcessW may write into the command-line buffer.
  std::wstring command_line = widen(update::join_windows_command_line(all));
  // An application name given separately is not searched for on PATH, so `program` has to be a
  // path.
  const std::wstring application = widen(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No handles are inherited: the browser must not hold the host's sockets.
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
    throw ShellError("cannot start the browser " + program + ": " + last_error_text());
  }
  ::CloseHandle(info.hThread);
  native_->process = info.hProcess;
  native_->id = info.dwProcessId;
}

// Closes the handle through Native's destructor; a browser still running goes on.
BrowserProcess::~BrowserProcess() = default;

void BrowserProcess::wait() {
  ::WaitForSingleObject(native_->process, INFINITE);
  ended_ = true;
}

void BrowserProcess::ask_to_end() {
  // A process without a visible window gets no message here; force_end does not depend on windows.
  if (!ended_) ::EnumWindows(close_if_owned, static_cast<LPARAM>(native_->id));
}

void BrowserProcess::force_end() {
  if (!ended_) ::TerminateProcess(native_->process, 1);
}

std::string app_data_folder(const std::string& identifier) {
  return environment_value("LOCALAPPDATA") + "\\" + identifier;
}

bool make_folders(const std::string& path) {
  std::error_code error;
  // A path built from a narrow string would be read in the system's code page, so the UTF-8 text
  // is widened first.
  const std::filesystem::path folder(widen(path));
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(std::filesystem::path(widen(path)), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_small_file(const std::string& path, const std::string& text) {
  std::ofstream out(std::filesystem::path(widen(path)), std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::vector<std::string> installed_browsers() {
  std::vector<std::string> found;
  for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"}) {
    // The machine-wide entry comes before the user's, and the break keeps a browser registered in
    // both from being listed twice.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      if (auto path = app_path(root, exe)) {
        found.push_back(*path);
        break;
      }
    }
  }
  return found;
}

std::string environment_value(const char* name) {
  const std::wstring wide_name = widen(name);
  // Without a buffer the result counts the terminator, while the second call's does not: for "abc"
  // it is 4 and then 3, so the resize drops the terminator. Zero here means the variable is not
  // set.
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD written = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(written);
  return narrow(value);
}

std::string path_for_browser(const std::string& program, const std::string& path) {
  // Wine's ntdll names itself; Windows' does not.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) return path;
  // A Windows program starts with "MZ"; anything else Wine starts as a Unix one.
  std::ifstream file(std::filesystem::path(widen(program)), std::ios::binary);
  char magic[2] = {};
  // A program that cannot be read also goes on to the conversion below.
  if (file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z') return path;
  using UnixName = char*(__stdcall*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // From here on each failure falls back to the path as it was given.
  if (unix_name == nullptr) return path;
  char* converted = unix_name(widen(path).c_str());
  if (converted == nullptr) return path;
  // Copied before the free, because the returned string lives on the process heap and is the
  // caller's to release.
  std::string out(converted);
  ::HeapFree(::GetProcessHeap(), 0, converted);
  return out;
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  // A null algorithm handle is allowed only together with the system-preferred flag. The call
  // fills the whole buffer or fails, so no loop is needed.
  if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(raw.data()), static_cast<ULONG>(bytes),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    throw ShellError("no random bytes from BCryptGenRandom");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Read as unsigned so that bytes from 0x80 up give an index of 8 to 15: 0xA7 becomes "a7".
  for (const unsigned char c : raw) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace tallyhold::shell::browser_window
