// Loaded into the desktop host with LD_PRELOAD by the web-process test. It
// reaches every process the host starts; the web process (the one that runs
// pages) ends right after it has handed its process id to the host, before it
// can have shown the first page, as a web process that fails at start would.
// Ending it before that hand-over makes WebKit itself stop the host with
// SIGTRAP ("readPIDFromPeer: Unexpected short read"), which no program can
// handle; a fixed delay is not enough on a loaded machine. The web process
// closes the socket it sends its id on (its last argument) once the id is
// sent, so that is the moment to end. The host and WebKit's network process
// run on untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The web process's last argument: the socket its process id goes out on.
int process_id_socket() {
  std::ifstream command_line("/proc/self/cmdline");
  std::string argument;
  std::string last;
  while (std::getline(command_line, argument, '\0')) last = argument;
  try {
    return std::stoi(last);
  } catch (...) {
    return -1;
  }
}

__attribute__((constructor)) void end_if_web_process() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  if (name.rfind("WebKitWebProces", 0) != 0) return;
  const int socket = process_id_socket();
  struct stat opened {};
  if (socket < 0 || ::fstat(socket, &opened) != 0) ::_exit(2);  // not the process we know
  std::thread([socket, inode = opened.st_ino] {
    using namespace std::chrono;
    const auto give_up = steady_clock::now() + seconds(30);
    while (steady_clock::now() < give_up) {
      struct stat now {};
      if (::fstat(socket, &now) != 0 || now.st_ino != inode) break;  // closed: the id is out
      std::this_thread::sleep_for(milliseconds(2));
    }
    ::_exit(1);
  }).detach();
}

}  // namespace
