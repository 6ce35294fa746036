#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "net/socket.h"
#include "shell/browser_window/browser_launch.h"
#include "shell/browser_window/browser_process.h"
#include "shell/browser_window/page_server.h"
#include "shell/browser_window/task_queue.h"
#include "shell/shell.h"

namespace tallyhold::shell::browser_window {

// The shell on an installed Chromium-family browser: the pages come from a
// loopback server of the host, each window is a browser process of its own
// showing one page as an application window, and the bridge runs over a
// WebSocket. The first window opened is the main one: when it is gone,
// `run` returns.
class BrowserShell final : public Shell {
 public:
  // `browser`: the --browser setting (empty: TALLYHOLD_BROWSER, then the
  // platform's own). Throws ShellError when there is no browser or no port.
  BrowserShell(ShellConfig config, const std::string& browser);
  ~BrowserShell() override;
  BrowserShell(const BrowserShell&) = delete;
  BrowserShell& operator=(const BrowserShell&) = delete;

  void open_window(const WindowOptions& options) override;
  bool has_window(std::string_view label) const override;
  void close_window(std::string_view label) override;
  void evaluate(std::string_view label, const std::string& script) override;
  std::vector<std::string> window_labels() const override;
  void choose_save_path(std::string_view label, const SaveDialogOptions& options,
                        SaveChoice done) override;
  void run() override;
  void quit() override;
  PostToMain poster() const override;

 private:
  struct Window {
    std::shared_ptr<BrowserProcess> process;
    std::thread watcher;
    std::shared_ptr<BridgeConnection> page;  // the page's bridge, while it is open
    bool embedded = false;
    bool page_seen = false;      // its page connected at least once
    bool process_ended = false;  // its process ended; the window may live on in another
  };

  void page_opened(const std::shared_ptr<BridgeConnection>& connection);
  void page_message(const std::shared_ptr<BridgeConnection>& connection, const std::string& text);
  void page_closed(const std::shared_ptr<BridgeConnection>& connection);
  void process_ended(const std::string& label, const BrowserProcess* process);
  // The window is gone unless its page is connected.
  void settle(const std::string& label, const BrowserProcess* process);
  void window_gone(std::map<std::string, Window, std::less<>>::iterator window);
  void forget(std::map<std::string, Window, std::less<>>::iterator window);
  void end_all_processes();
  // Ends a window's browser once its page has left (or `give_up` passed).
  void end_after_page_left(std::weak_ptr<BrowserProcess> process,
                           std::shared_ptr<BridgeConnection> page,
                           std::chrono::steady_clock::time_point give_up);
  void end_process(const std::weak_ptr<BrowserProcess>& process);

  ShellConfig config_;
  net::NetworkStartup network_;
  std::string browser_;
  std::string data_folder_;
  std::string common_page_script_;  // what every page of ours loads first
  std::shared_ptr<TaskQueue> tasks_ = std::make_shared<TaskQueue>();
  std::unique_ptr<PageServer> server_;
  std::map<std::string, Window, std::less<>> windows_;
  std::string main_label_;
  std::optional<Measurement> measured_;  // of the main window, once its page reported it
  bool main_page_seen_ = false;
  bool stopping_ = false;
  std::string start_failure_;
  std::vector<std::thread> dialogs_;
};

}  // namespace tallyhold::shell::browser_window
