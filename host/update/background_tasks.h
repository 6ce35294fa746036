#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tallyhold::update {

// Threads for the update's network and file work, off the main thread. When
// the object goes it asks the running tasks to stop (they watch the flag they
// are handed) and waits for them. run() from one thread only (the main one).
class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  ~BackgroundTasks();

  void run(std::function<void(const std::atomic<bool>& stopping)> task);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
  std::atomic<bool> stopping_{false};
};

}  // namespace tallyhold::update
