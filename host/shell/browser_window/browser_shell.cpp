#include "shell/browser_window/browser_shell.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>
#include <objbase.h>

#include "shell/browser_window/windows_text.h"
#else
#include <signal.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "bridge/access_rules.h"
#include "shell/browser_window/browser_launch.h"
#include "shell/browser_window/page_gate.h"
#include "shell/browser_window/page_script.h"

namespace tallyhold::shell::browser_window {

namespace {

using namespace std::chrono_literals;

// How long a browser may take to close its windows before it is killed.
constexpr auto kEndGrace = 5s;
// How long a page may take to connect after its browser process ended (a
// hand-off), and to connect again after its socket closed (a reload).
constexpr auto kHandOffGrace = 10s;
constexpr auto kReloadGrace = 3s;
// How long pages may take to leave when the host ends, and the browser to
// write their storage out after.
constexpr auto kPageLeaveGrace = 2s;
constexpr auto kStorageWriteGrace = 300ms;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';

std::atomic<bool> stop_signalled{false};

extern "C" void on_stop_signal(int) { stop_signalled = true; }

// SIGINT and SIGTERM end the loop as quit() would, while run() runs.
class StopSignals {
 public:
  StopSignals() {
    stop_signalled = false;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &old_int_);
    ::sigaction(SIGTERM, &action, &old_term_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGTERM, &old_term_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};
#endif

bool signalled() {
#ifdef _WIN32
  return false;
#else
  return stop_signalled.load();
#endif
}

// The loopback server on the installation's kept port, or on another free
// one when that is taken (then said on stderr, and the kept port stays kept).
net::Listening listen_on_kept_port(const std::string& port_file) {
  const auto text = read_small_file(port_file);
  const auto kept = text ? parse_port_file(*text) : std::nullopt;
  if (kept) {
    auto listening = net::listen_loopback(*kept);
    if (listening.socket) return listening;
    auto other = net::listen_loopback(0);
    if (!other.socket) throw ShellError("cannot serve the page: " + other.error);
    std::fprintf(stderr,
                 "the page's port %u is taken (%s); serving on %u for this run, so the page's "
                 "stored settings are not at hand until the port is free again\n",
                 static_cast<unsigned>(*kept), listening.error.c_str(),
                 static_cast<unsigned>(other.port));
    return other;
  }
  auto listening = net::listen_loopback(0);
  if (!listening.socket) throw ShellError("cannot serve the page: " + listening.error);
  if (!write_small_file(port_file, port_file_text(listening.port))) {
    std::fprintf(stderr, "cannot keep the page's port in %s\n", port_file.c_str());
  }
  return listening;
}

// "tallyhold://app/x?y" -> "/x?y": the part after the embedded origin.
std::string path_after_origin(const std::string& url, const std::string& origin) {
  auto rest = url.substr(origin.size());
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  return rest;
}

}  // namespace

BrowserShell::BrowserShell(ShellConfig config, const std::string& browser)
    : config_(std::move(config)) {
  if (!network_.error().empty()) throw ShellError(network_.error());
  const auto chosen =
      choose_browser(browser, environment_value("TALLYHOLD_BROWSER"), installed_browsers());
  if (!chosen) {
#ifdef _WIN32
    throw ShellError(
        "no browser found: install Microsoft Edge or Google Chrome, or name one "
        "with --browser=PATH");
#else
    throw ShellError(
        "no browser found: install Chromium or Google Chrome, or name one with "
        "--browser=PATH");
#endif
  }
  browser_ = *chosen;
  data_folder_ = app_data_folder(config_.app_identifier);
  if (!make_folders(data_folder_)) throw ShellError("cannot make the folder " + data_folder_);

  ServerHooks hooks;
  hooks.serve = config_.serve;
  common_page_script_ = page_script(config_.message_handler, config_.document_start_script);
  hooks.page_script = common_page_script_;
  // The server's threads hand everything to the main loop; once it has
  // ended, nothing more is done.
  auto tasks = tasks_;
  hooks.on_open = [this, tasks](std::shared_ptr<BridgeConnection> connection) {
    tasks->post([this, connection] { page_opened(connection); });
  };
  hooks.on_text = [this, tasks](std::shared_ptr<BridgeConnection> connection, std::string text) {
    tasks->post([this, connection, text = std::move(text)] { page_message(connection, text); });
  };
  hooks.on_close = [this, tasks](std::shared_ptr<BridgeConnection> connection) {
    tasks->post([this, connection] { page_closed(connection); });
  };
  server_ = std::make_unique<PageServer>(
      listen_on_kept_port(data_folder_ + kSeparator + "browser-port"), std::move(hooks));
}

BrowserShell::~BrowserShell() {
  tasks_->close();
  end_all_processes();
  for (auto& [label, window] : windows_) {
    if (window.watcher.joinable()) window.watcher.join();
  }
  windows_.clear();
  server_.reset();
  for (auto& dialog : dialogs_) dialog.join();
}

void BrowserShell::open_window(const WindowOptions& options) {
  if (options.label.empty()) throw ShellError("a window needs a label");
  if (!is_folder_safe_label(options.label)) {
    throw ShellError("a window label is letters, digits, '-' and '_' (at most 64) here");
  }
  if (has_window(options.label)) {
    throw ShellError("a window labelled \"" + options.label + "\" already exists");
  }
  Window window;
  window.embedded = bridge::origin_of(options.url) == config_.trusted_origin;
  std::string url = options.url;
  if (window.embedded) {
    // The secret travels once, in the first address; the server swaps it for
    // a cookie and sends the page on to the address without it.
    const auto secret = random_hex(32);
    WindowPage page;
    page.inner_size = options.inner_size;
    page.min_inner_size = options.min_inner_size;
    page.center = options.center;
#ifndef _WIN32
    // Only Windows gives the host a save dialog without a toolkit.
    page.saves_in_page = true;
#endif
    server_->set_secret(options.label, secret,
                        common_page_script_ + window_page_script(config_.message_handler, page));
    const auto path = path_after_origin(options.url, config_.trusted_origin);
    url = "http://" + loopback_authority(server_->port()) + path +
          (path.find('?') == std::string::npos ? "?" : "&") + std::string(kLaunchParameter) + "=" +
          secret;
  }
  const auto profile = data_folder_ + kSeparator + "browser-profile" + kSeparator + options.label;
  if (!make_folders(profile)) throw ShellError("cannot make the folder " + profile);
  BrowserLaunch launch;
  launch.url = url;
  launch.profile_folder = path_for_browser(browser_, profile);
  const auto placement = place_window(options.inner_size, options.center, measured_);
  launch.window_size = placement.outer;
  launch.window_position = placement.position;
  launch.user_agent = options.user_agent;
  // The sign-in's return address holds the token: it must not stay in the
  // history, session or cache of a profile on disk.
  launch.private_window = !window.embedded;
  launch.remote_debugging = config_.automation && options.label == config_.trusted_label;
  if (launch.remote_debugging) {
    // The tests wait for this file to learn the port; an old one would mislead them.
    std::remove((profile + kSeparator + "DevToolsActivePort").c_str());
  }
  launch.extra = split_arguments(environment_value("TALLYHOLD_BROWSER_ARGS"));
  try {
    window.process = std::make_shared<BrowserProcess>(browser_, browser_arguments(launch));
  } catch (...) {
    server_->drop_secret(options.label);
    throw;
  }
  auto tasks = tasks_;
  window.watcher = std::thread([this, tasks, label = options.label, process = window.process] {
    process->wait();
    tasks->post([this, label, process] { process_ended(label, process.get()); });
  });
  if (main_label_.empty()) main_label_ = options.label;
  windows_.emplace(options.label, std::move(window));
}

bool BrowserShell::has_window(std::string_view label) const {
  return windows_.find(label) != windows_.end();
}

void BrowserShell::close_window(std::string_view label) {
  const auto window = windows_.find(label);
  if (window == windows_.end()) return;
  std::weak_ptr<BrowserProcess> process = window->second.process;
  auto page = window->second.page;
  if (page && page->send_text(R"({"kind":"close"})")) {
    // As in end_all_processes: the page leaves first, so its storage is written.
    end_after_page_left(process, page, std::chrono::steady_clock::now() + kPageLeaveGrace);
    return;
  }
  end_process(process);
}

void BrowserShell::end_after_page_left(std::weak_ptr<BrowserProcess> process,
                                       std::shared_ptr<BridgeConnection> page,
                                       std::chrono::steady_clock::time_point give_up) {
  if (page->is_open() && std::chrono::steady_clock::now() < give_up) {
    tasks_->post_after(
        20ms, [this, process, page, give_up] { end_after_page_left(process, page, give_up); });
    return;
  }
  tasks_->post_after(kStorageWriteGrace, [this, process] { end_process(process); });
}

void BrowserShell::end_process(const std::weak_ptr<BrowserProcess>& process) {
  const auto alive = process.lock();
  if (!alive) return;
  alive->ask_to_end();
  // A browser that does not end in time is ended; the watcher then removes the window.
  tasks_->post_after(kEndGrace, [process] {
    if (auto still = process.lock()) still->force_end();
  });
}

void BrowserShell::evaluate(std::string_view label, const std::string& script) {
  const auto window = windows_.find(label);
  if (window == windows_.end() || !window->second.page) return;
  const nlohmann::json message{{"kind", "evaluate"}, {"script", script}};
  window->second.page->send_text(
      message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::vector<std::string> BrowserShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void BrowserShell::choose_save_path(std::string_view label, const SaveDialogOptions& options,
                                    SaveChoice done) {
  if (!has_window(label)) throw ShellError("no window labelled " + std::string(label));
#ifdef _WIN32
  // The dialog is modal and blocks its thread, so it runs on one of its own.
  auto tasks = tasks_;
  dialogs_.emplace_back([tasks, options, done = std::move(done)]() mutable {
    std::wstring file = widen(options.suggested_name);
    file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
    const std::wstring title = widen(options.title);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    std::optional<std::string> path;
    // The Explorer-style dialog hosts shell components, which want COM.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (::GetSaveFileNameW(&dialog)) path = narrow(file.c_str());
    if (SUCCEEDED(com)) ::CoUninitialize();
    tasks->post([done = std::move(done), path] { done(path); });
  });
#else
  (void)options;
  (void)done;
  // The page answers dialog.save itself there (window_page_script).
  throw ShellError("the browser window saves through the browser's own dialog here");
#endif
}

void BrowserShell::run() {
#ifndef _WIN32
  StopSignals signals;
#endif
  while (!stopping_ && !windows_.empty()) {
    tasks_->run_for(200ms);
    if (signalled() && !stopping_) quit();
  }
  tasks_->close();
  if (!start_failure_.empty()) throw ShellError(start_failure_);
}

void BrowserShell::quit() {
  end_all_processes();
  while (!windows_.empty()) forget(windows_.begin());
  stopping_ = true;
}

PostToMain BrowserShell::poster() const {
  return [tasks = tasks_](std::function<void()> task) { tasks->post(std::move(task)); };
}

void BrowserShell::end_all_processes() {
  // Pages leave first: a browser ended by a signal drops the storage writes
  // of pages still open (Chromium's exit on SIGTERM), while one whose pages
  // left has written them. It also closes a page whose browser the host
  // cannot signal (handed off).
  std::vector<std::shared_ptr<BridgeConnection>> leaving;
  for (auto& [label, window] : windows_) {
    if (window.page && window.page->send_text(R"({"kind":"close"})")) {
      leaving.push_back(window.page);
    }
  }
  if (!leaving.empty()) {
    const auto left_by = std::chrono::steady_clock::now() + kPageLeaveGrace;
    const auto all_left = [&leaving] {
      for (const auto& page : leaving) {
        if (page->is_open()) return false;
      }
      return true;
    };
    while (!all_left() && std::chrono::steady_clock::now() < left_by) {
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(kStorageWriteGrace);
  }
  for (auto& [label, window] : windows_) window.process->ask_to_end();
  const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
  const auto all_ended = [this] {
    for (const auto& [label, window] : windows_) {
      if (!window.process->ended()) return false;
    }
    return true;
  };
  while (!all_ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  for (auto& [label, window] : windows_) {
    if (window.process->ended()) continue;
    std::fprintf(stderr, "the browser of the window \"%s\" did not end in time; ending it\n",
                 label.c_str());
    window.process->force_end();
  }
}

void BrowserShell::forget(std::map<std::string, Window, std::less<>>::iterator window) {
  const std::string label = window->first;
  if (window->second.page) window->second.page->close();
  if (window->second.watcher.joinable()) {
    // The process has ended or is being ended; its watcher returns soon after.
    window->second.process->force_end();
    window->second.watcher.join();
  }
  server_->drop_secret(label);
  windows_.erase(window);
  if (config_.on_page_gone) config_.on_page_gone(label);
}

void BrowserShell::process_ended(const std::string& label, const BrowserProcess* process) {
  const auto window = windows_.find(label);
  if (window == windows_.end() || window->second.process.get() != process) return;
  window->second.process_ended = true;
  // A browser may hand its window to another process and end (a launcher, or
  // Wine starting a Unix browser): the window lives while its page is there.
  if (window->second.page) return;
  if (!window->second.embedded || window->second.page_seen) {
    window_gone(window);
    return;
  }
  tasks_->post_after(kHandOffGrace, [this, label, process] { settle(label, process); });
}

void BrowserShell::settle(const std::string& label, const BrowserProcess* process) {
  const auto window = windows_.find(label);
  if (window == windows_.end() || window->second.process.get() != process) return;
  if (!window->second.page) window_gone(window);
}

void BrowserShell::window_gone(std::map<std::string, Window, std::less<>>::iterator window) {
  const std::string label = window->first;
  forget(window);
  if (label != main_label_) return;
  if (!main_page_seen_) {
    start_failure_ = "the browser " + browser_ +
                     " ended before the page loaded (is the program already running?)";
  }
  // The main window is gone: the others go with it.
  quit();
}

void BrowserShell::page_opened(const std::shared_ptr<BridgeConnection>& connection) {
  const auto window = windows_.find(connection->label());
  if (window == windows_.end() || !window->second.embedded) {
    connection->close();
    return;
  }
  if (window->second.page) {
    // A reload's new page can connect before the old page's socket is seen closing.
    window->second.page->close();
    window->second.page.reset();
    if (config_.on_page_gone) config_.on_page_gone(connection->label());
  }
  window->second.page = connection;
  window->second.page_seen = true;
  if (connection->label() == main_label_) main_page_seen_ = true;
}

void BrowserShell::page_closed(const std::shared_ptr<BridgeConnection>& connection) {
  const auto window = windows_.find(connection->label());
  if (window == windows_.end() || window->second.page != connection) return;
  window->second.page.reset();
  if (config_.on_page_gone) config_.on_page_gone(connection->label());
  // Its process already ended: unless the page comes back (a reload), the
  // window is gone.
  if (window->second.process_ended) {
    tasks_->post_after(kReloadGrace,
                       [this, label = connection->label(), process = window->second.process.get()] {
                         settle(label, process);
                       });
  }
}

void BrowserShell::page_message(const std::shared_ptr<BridgeConnection>& connection,
                                const std::string& text) {
  const auto window = windows_.find(connection->label());
  if (window == windows_.end() || window->second.page != connection) return;
  const auto envelope = nlohmann::json::parse(text, nullptr, false);
  if (envelope.is_object() && envelope.contains("kind") && envelope["kind"] == "measured" &&
      envelope.contains("measured")) {
    // The main window's frame and screen place the windows opened after it.
    if (connection->label() == main_label_) {
      if (auto measured = read_measurement(envelope["measured"])) measured_ = measured;
    }
    return;
  }
  if (envelope.is_discarded() || !envelope.is_object() || !envelope.contains("id") ||
      !envelope["id"].is_number_unsigned() || !envelope.contains("message")) {
    return;
  }
  const auto id = envelope["id"].get<std::uint64_t>();
  // Only the pages this server gave out reach the socket (the Origin and the
  // window's cookie are checked), so the page stands for the embedded origin.
  PageMessage message{connection->label(), config_.trusted_origin + "/",
                      envelope["message"].dump()};
  const auto answer = [connection, id](bool ok, const std::string& field, const std::string& text) {
    const nlohmann::json reply{{"id", id}, {"ok", ok}, {field, text}};
    connection->send_text(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  };
  MessageReply reply{[answer](const std::string& json) { answer(true, "json", json); },
                     [answer](const std::string& failure) { answer(false, "error", failure); }};
  config_.on_message(std::move(message), std::move(reply));
}

}  // namespace tallyhold::shell::browser_window
