#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The window shell the host is written against. A backend (GTK + WebKitGTK,
// or a browser's application windows) implements it; nothing outside a
// backend sees a toolkit type.
namespace tallyhold::shell {

struct ShellError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  Size inner_size{1280, 800};
  std::optional<Size> min_inner_size;
  bool center = true;
  bool resizable = true;
  std::string user_agent;  // empty: the web view's own
};

// Square RGBA image, 8 bits per channel, rows top to bottom.
struct Icon {
  int size = 0;
  std::span<const unsigned char> rgba;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<unsigned char> body;
};

// A message a page posted to the script bridge.
struct PageMessage {
  std::string window_label;
  std::string page_uri;  // the address shown in the window's top frame
  std::string json;
};

// Answers a page message; both run on the main thread, and once.
struct MessageReply {
  std::function<void(const std::string& json)> resolve;
  std::function<void(const std::string& failure)> reject;
};

// Runs a task on the main loop; safe to call from any thread, and harmless
// once the loop has ended (the task then never runs).
using PostToMain = std::function<void(std::function<void()>)>;

struct ShellConfig {
  std::string app_name;
  std::string app_version;
  // Names the per-user folders that keep the web views' storage; it does not
  // change between versions so stored settings survive updates.
  std::string app_identifier;

  // The embedded origin, e.g. scheme "tallyhold" and host "app"; every
  // request to it is answered by `serve`, given the request's path. `serve`
  // may run on any thread (the browser backend's server threads).
  std::string scheme;
  std::function<SchemeResponse(std::string_view path)> serve;

  // Name of the page-visible message handler and what handles its messages.
  std::string message_handler;
  std::function<void(PageMessage, MessageReply)> on_message;

  // Injected at document start into the top frame of every page shown.
  std::string document_start_script;

  // Windows with this label show only frames of this origin: subframes from
  // anywhere else are not loaded.
  std::string trusted_label;
  std::string trusted_origin;

  // The page of a window unloaded (navigation, reload, crash) or the
  // window closed.
  std::function<void(std::string_view label)> on_page_gone;

  Icon icon;
  // Test builds: let WebKitWebDriver drive the windows, or give the browser
  // backend's main window a DevTools port.
  bool automation = false;
};

// What a save dialog offers: its title and the file name it suggests.
struct SaveDialogOptions {
  std::string title;
  std::string suggested_name;
};

// The path the user chose, or nothing when the dialog was closed without one.
using SaveChoice = std::function<void(std::optional<std::string> path)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens a top-level window with its own web view and loads `url`. Throws
  // ShellError when the label is taken (the other window is left alone) or
  // the window cannot be made.
  virtual void open_window(const WindowOptions& options) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  // Asks the window to close, as its close button would.
  virtual void close_window(std::string_view label) = 0;
  // Runs a script in the top frame of the window's page; the result is dropped.
  virtual void evaluate(std::string_view label, const std::string& script) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Asks, in a dialog over the window labelled `label`, where to save a file;
  // the dialog confirms before replacing a file. `done` runs once, on the
  // main thread, after the dialog closed. Throws ShellError when there is no
  // such window.
  virtual void choose_save_path(std::string_view label, const SaveDialogOptions& options,
                                SaveChoice done) = 0;

  // Runs the main loop until the last window has closed or `quit` was called.
  // Throws ShellError when the main window's page could not be shown (its
  // web process ended before the page loaded). A page whose web process
  // crashes after it loaded is loaded again; each such crash is reported on
  // the standard error stream.
  virtual void run() = 0;
  // Closes every window and ends `run`.
  virtual void quit() = 0;
  virtual PostToMain poster() const = 0;
};

// The backends: WebKitGTK windows (Linux builds with WebKitGTK), or the
// windows of an installed Chromium-family browser showing pages the host
// serves on loopback (every platform; the only one on Windows).
enum class Backend { webkit, browser };

struct ShellChoice {
  Backend backend = Backend::webkit;
  std::string browser;  // browser backend: the browser program; empty: look for one
};

// Whether this build has the WebKitGTK backend.
bool webkit_backend_built();

// The chosen backend. Throws ShellError when it cannot be started (no
// display, no browser, or a backend this build lacks).
std::unique_ptr<Shell> create_shell(ShellConfig config, const ShellChoice& choice);

}  // namespace tallyhold::shell
