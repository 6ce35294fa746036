#pragma once
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tallyhold {

// Turns SIGINT and SIGTERM into one call of on_signal on a watcher thread.
// Construct it before starting other threads: they inherit the blocked mask,
// so the signal reaches only the watcher.
class ShutdownSignals {
 public:
  explicit ShutdownSignals(std::function<void()> on_signal);
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;
  ~ShutdownSignals();

  bool requested() const { return requested_; }

 private:
  sigset_t signals_;
  std::atomic<bool> done_{false};
  std::atomic<bool> requested_{false};
  std::function<void()> on_signal_;
  std::thread watcher_;
};

}  // namespace tallyhold
