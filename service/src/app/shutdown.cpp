/*
 * Blocks SIGINT and SIGTERM, then waits for them on a watcher thread that calls back at most once.
 */
#include "app/shutdown.hpp"

#include <pthread.h>

#include <ctime>

namespace tallyhold {

ShutdownSignals::ShutdownSignals(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  watcher_ = std::thread([this] {
    // Bounds how long the destructor's join waits for the loop to see done_.
    const timespec tick{0, 200'000'000};
    while (!done_) {
      if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
        requested_ = true;
        on_signal_();
        return;
      }
    }
  });
}

ShutdownSignals::~ShutdownSignals() {
  done_ = true;
  watcher_.join();
}

}  // namespace tallyhold
