#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace tallyhold::shell::browser_window {

// The backend's main loop: tasks posted from any thread, run in order by the
// one thread that calls run_for; delayed tasks run once their time has come.
// After close() nothing is kept or run.
class TaskQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void post(std::function<void()> task) { post_at(Clock::time_point::min(), std::move(task)); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    post_at(Clock::now() + delay, std::move(task));
  }

  // Runs the tasks that are due, waiting up to `wait` for the first one.
  // Returns how many ran.
  int run_for(std::chrono::milliseconds wait) {
    const auto give_up = Clock::now() + wait;
    int ran = 0;
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        while (true) {
          if (closed_) return ran;
          const auto now = Clock::now();
          if (!tasks_.empty() && tasks_.begin()->first <= now) break;
          if (ran > 0 || now >= give_up) return ran;
          auto until = give_up;
          if (!tasks_.empty() && tasks_.begin()->first < until) until = tasks_.begin()->first;
          ready_.wait_until(lock, until);
        }
        task = std::move(tasks_.begin()->second);
        tasks_.erase(tasks_.begin());
      }
      task();
      ++ran;
    }
  }

  void close() {
    std::multimap<Clock::time_point, std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(tasks_);  // destroyed outside the lock
    }
    ready_.notify_all();
  }

 private:
  void post_at(Clock::time_point when, std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      // Equal times keep their posting order: a multimap appends at the end of equals.
      tasks_.emplace(when, std::move(task));
    }
    ready_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  bool closed_ = false;
};

}  // namespace tallyhold::shell::browser_window
