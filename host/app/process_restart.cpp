#include "app/process_restart.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tallyhold::app {

void restart_process(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  throw std::system_error(errno, std::generic_category(), "cannot restart");
}

}  // namespace tallyhold::app
