#include "app/process_restart.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace tallyhold::app {

namespace {

// The web views' helper processes are our children; collect them once they
// have ended so the fresh start does not inherit them as zombies.
void reap_children(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
    if (pid < 0) return;  // no children left
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void restart_process(const ProgramStart& start) {
  reap_children(std::chrono::seconds(2));
  std::vector<char*> argv;
  argv.reserve(start.args.size() + 1);
  for (const auto& arg : start.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(start.executable.c_str(), argv.data());
  throw std::system_error(errno, std::generic_category(), "cannot restart");
}

}  // namespace tallyhold::app
