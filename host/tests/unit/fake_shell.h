#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace tallyhold::testing {

// A shell without windows on screen: it records what the host asks of it and
// keeps posted tasks until the test runs them.
class FakeShell final : public shell::Shell {
 public:
  // A save dialog still open; a test answers it through `done`.
  struct SaveDialog {
    std::string label;
    shell::SaveDialogOptions options;
    shell::SaveChoice done;
  };

  struct Evaluation {
    std::string label;
    std::string script;
  };

  void open_window(const shell::WindowOptions& options) override {
    if (has_window(options.label)) throw shell::ShellError("label taken");
    opened.push_back(options);
    labels.insert(options.label);
  }
  bool has_window(std::string_view label) const override {
    return labels.count(std::string(label)) > 0;
  }
  void close_window(std::string_view label) override {
    closed.emplace_back(label);
    labels.erase(std::string(label));
  }
  void evaluate(std::string_view label, const std::string& script) override {
    evaluated.push_back({std::string(label), script});
  }
  std::vector<std::string> window_labels() const override { return {labels.begin(), labels.end()}; }
  void choose_save_path(std::string_view label, const shell::SaveDialogOptions& options,
                        shell::SaveChoice done) override {
    if (!has_window(label)) throw shell::ShellError("no such window");
    save_dialogs.push_back({std::string(label), options, std::move(done)});
  }
  void run() override {}
  void quit() override { ++quits; }
  shell::PostToMain poster() const override {
    return [queue = queue_](std::function<void()> task) {
      std::lock_guard lock(queue->mutex);
      queue->tasks.push_back(std::move(task));
    };
  }

  // Runs what was posted so far, as the main loop would.
  std::size_t run_posted() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(queue_->mutex);
      tasks.swap(queue_->tasks);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }

  std::vector<shell::WindowOptions> opened;
  std::set<std::string> labels;
  std::vector<std::string> closed;
  std::vector<Evaluation> evaluated;
  std::vector<SaveDialog> save_dialogs;
  int quits = 0;

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
  };
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace tallyhold::testing
