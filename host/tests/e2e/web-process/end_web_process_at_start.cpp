// Loaded into the desktop host with LD_PRELOAD by the web-process test. It
// reaches every process the host starts; the web process (the one that runs
// pages) ends a moment after it started, before it can have shown the first
// page, as a web process that fails at start would. (Ending it at once would
// end it before WebKit has learnt its process id, which WebKit itself treats
// as fatal.) The host and WebKit's network process run on untouched.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

__attribute__((constructor)) void end_if_web_process() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  if (name.rfind("WebKitWebProces", 0) != 0) return;
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::_exit(1);
  }).detach();
}

}  // namespace
