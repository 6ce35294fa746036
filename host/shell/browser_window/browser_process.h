#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Starting, watching and ending a browser process (posix_spawn on POSIX,
// CreateProcessW on Windows), and the platform facts the backend needs.
namespace tallyhold::shell::browser_window {

class BrowserProcess {
 public:
  // Starts `program` with `args`; throws ShellError when it cannot be started.
  BrowserProcess(const std::string& program, const std::vector<std::string>& args);
  ~BrowserProcess();
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  // Blocks until the process has ended; call it from one thread only.
  void wait();
  bool ended() const { return ended_.load(); }
  // Asks it to end: SIGTERM, or WM_CLOSE to its windows on Windows.
  void ask_to_end();
  // Ends it at once: SIGKILL, or TerminateProcess.
  void force_end();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
  std::atomic<bool> ended_{false};
};

// The per-user data folder of the app: $XDG_DATA_HOME (or ~/.local/share)
// on Linux, %LOCALAPPDATA% on Windows, then `identifier`. UTF-8.
std::string app_data_folder(const std::string& identifier);

// Makes the folder and its parents; false when it cannot.
bool make_folders(const std::string& path);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_small_file(const std::string& path);
bool write_small_file(const std::string& path, const std::string& text);

// Browsers installed where the platform lists them, in order of preference:
// on Windows Edge then Chrome from the registry's App Paths, on Linux the
// names of linux_browser_names() on PATH.
std::vector<std::string> installed_browsers();

// The environment variable's value, or empty (UTF-8 on Windows too).
std::string environment_value(const char* name);

// `path` as the browser `program` must be told it. Only differs under Wine
// with a Linux browser, which takes a Windows path for a relative file name:
// it then gets the Unix path of the same folder.
std::string path_for_browser(const std::string& program, const std::string& path);

}  // namespace tallyhold::shell::browser_window

namespace tallyhold::shell::browser_window {

// `bytes` bytes from the system's secure random source, as lower-case hex.
// Throws ShellError when the source fails.
std::string random_hex(std::size_t bytes);

}  // namespace tallyhold::shell::browser_window
