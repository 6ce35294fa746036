/*
 * Runs each task on its own thread; a finished thread is joined when a later task starts, the rest
 * in the destructor.
 */
#include "update/background_tasks.h"

namespace tallyhold::update {

BackgroundTasks::~BackgroundTasks() {
  stopping_ = true;
  for (auto& worker : workers_) worker.thread.join();
}

void BackgroundTasks::run(std::function<void(const std::atomic<bool>& stopping)> task) {
  // Collect the threads that have finished since the last task.
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
  // Shared by the thread and its entry, so the flag stays valid while the vector moves entries.
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({std::thread([this, task = std::move(task), done] {
                        task(stopping_);
                        *done = true;
                      }),
                      done});
}

}  // namespace tallyhold::update
