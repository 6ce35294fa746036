/*
 * Runs the browser as a child process and supplies files, environment values and random bytes
 * through POSIX calls. The constructor spawns the child, one thread sits in wait() until it has
 * been reaped, and ask_to_end and force_end look at the atomic ended_ before they signal.
 * installed_browsers feeds PATH from environment_value into find_on_path. The constructor and
 * random_hex throw ShellError on failure, while the file helpers return false or nothing.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/browser_window/browser_launch.h"
#include "shell/browser_window/browser_process.h"
#include "shell/shell.h"

extern char** environ;

namespace tallyhold::shell::browser_window {

struct BrowserProcess::Native {
  pid_t pid = -1;
};

BrowserProcess::BrowserProcess(const std::string& program, const std::vector<std::string>& args)
    : native_(std::make_unique<Native>()) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer into `all`, so it has to be complete before they are taken and stay alive
  // until the spawn.
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The browser starts in its own process group so a terminal's Ctrl+C
  // reaches the host alone, which then ends the browser in order.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Blocked and ignored signals survive exec. If SIGTERM stayed blocked or ignored in the browser,
  // ask_to_end would have no effect.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  const int failure =
      ::posix_spawnp(&native_->pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself and does not report through errno.
  if (failure != 0) {
    throw ShellError("cannot start the browser " + program + ": " + std::strerror(failure));
  }
}

// Neither ends nor reaps the child; reaping is left to wait(). It is defined here because
// unique_ptr needs Native complete to delete it.
BrowserProcess::~BrowserProcess() = default;

void BrowserProcess::wait() {
  int status = 0;
  while (::waitpid(native_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
}

void BrowserProcess::ask_to_end() {
  // Once reaped the id may name another process: signal only before.
  if (!ended_) ::kill(native_->pid, SIGTERM);
}

void BrowserProcess::force_end() {
  if (!ended_) ::kill(native_->pid, SIGKILL);
}

std::string app_data_folder(const std::string& identifier) {
  const auto base = environment_value("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is treated as if it were unset.
  if (!base.empty() && base.front() == '/') return base + "/" + identifier;
  return environment_value("HOME") + "/.local/share/" + identifier;
}

bool make_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // create_directories returns false for a folder that already exists, so the state afterwards
  // decides.
  return std::filesystem::is_directory(path, error);
}

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_small_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing before the check brings out write errors, such as a full disk, that would otherwise
  // surface unseen in the destructor.
  return static_cast<bool>(out.flush());
}

std::vector<std::string> installed_browsers() {
  std::vector<std::string> found;
  const auto path = environment_value("PATH");
  // stat follows links, so a linked program counts; S_ISREG keeps out folders, whose execute bit
  // access would accept.
  const auto is_program = [](const std::string& candidate) {
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(candidate.c_str(), X_OK) == 0;
  };
  for (const auto& name : linux_browser_names()) {
    if (auto program = find_on_path(name, path, ':', is_program)) found.push_back(*program);
  }
  return found;
}

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string path_for_browser(const std::string&, const std::string& path) { return path; }

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes) {
    // getrandom may deliver fewer bytes than asked, so the rest is fetched behind what is already
    // there.
    const ssize_t got = ::getrandom(raw.data() + filled, bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ShellError(std::string("no random bytes: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // unsigned char matters: a negative char would index before kDigits. Byte 0x3F gives "3f".
  for (const unsigned char c : raw) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace tallyhold::shell::browser_window
