/*
 * Runs the application's windows as GTK windows with WebKit views on one GLib main loop.
 * Construction sets up the display, the web context, the custom URI scheme and the stop signals;
 * windows are then opened by label, and run() blocks until the last one has gone. Closing and
 * quitting both end with windows leaving the windows_ map, and the loop stops once it is empty.
 * Work from other threads, and work that must wait until a callback has returned, goes through
 * poster().
 */
#include "shell/gtk_webkit/gtk_webkit_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace tallyhold::shell::gtk_webkit {

namespace {

std::string user_folder(const char* base, const std::string& identifier) {
  char* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

void finish_with_bytes(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
  // g_bytes_new copies the body, so the answer may be a temporary. Each object holds its own
  // reference to the one it was built from, so ours is dropped as soon as it is handed on.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // Pages read the type from the headers too (fetch), not only the loader.
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Makes GLib remove the source after one run, which in turn calls drop_posted to free the task.
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
}

// "1.2.3" -> {1, 2, 3}; missing or unreadable parts count as 0.
std::array<guint64, 3> version_parts(const std::string& version) {
  // Parsing stops at the first part with no dot after it but keeps the digits read so far:
  // "2.5-rc" gives {2, 5, 0} and "2..7" gives {2, 0, 0}.
  std::array<guint64, 3> parts{};
  const char* cursor = version.c_str();
  for (auto& part : parts) {
    char* end = nullptr;
    part = g_ascii_strtoull(cursor, &end, 10);
    if (end == cursor || *end != '.') break;
    cursor = end + 1;
  }
  return parts;
}

// The answer of one save dialog; GLib drops it with the dialog's handler.
struct SaveRequest {
  SaveChoice done;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The callback is moved out first, because releasing the dialog can free the request that holds
  // it. It runs last, with no path when the user cancelled or no file name came back.
  auto done = std::exchange(static_cast<SaveRequest*>(data)->done, nullptr);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  // Dropping the last reference also drops the request above.
  g_object_unref(dialog);
  if (done) done(std::move(path));
}

void drop_save_request(gpointer data, GClosure*) {
  std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
}

}  // namespace

GtkWebKitShell::GtkWebKitShell(ShellConfig config) : config_(std::move(config)) {
  g_set_prgname(config_.app_identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    throw ShellError(std::string("cannot open a display") +
                     (display != nullptr ? std::string(" (DISPLAY=") + display + ")"
                                         : std::string(" (no DISPLAY set)")));
  }
  g_set_application_name(config_.app_name.c_str());

  const auto data_dir = user_folder(g_get_user_data_dir(), config_.app_identifier);
  const auto cache_dir = user_folder(g_get_user_cache_dir(), config_.app_identifier);
  data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  if (!context_) throw ShellError("cannot create the web view context");

  webkit_web_context_register_uri_scheme(
      context_.get(), config_.scheme.c_str(),
      reinterpret_cast<WebKitURISchemeRequestCallback>(on_scheme_request), this, nullptr);

  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  loop_ = g_main_loop_new(nullptr, FALSE);
  // GLib calls these handlers from the main loop and not inside the signal itself, so they are
  // free to destroy windows and allocate memory.
  sigint_source_ = g_unix_signal_add(SIGINT, G_SOURCE_FUNC(on_stop_signal), this);
  sigterm_source_ = g_unix_signal_add(SIGTERM, G_SOURCE_FUNC(on_stop_signal), this);
}

GtkWebKitShell::~GtkWebKitShell() {
  if (sigint_source_ != 0) g_source_remove(sigint_source_);
  if (sigterm_source_ != 0) g_source_remove(sigterm_source_);
  // Windows go first, as their views use the context and their hooks point at config_ and this
  // object.
  windows_.clear();
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
  // Let the web views' teardown (storage included) finish before the
  // context goes.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  context_.reset();
  data_manager_.reset();
  // Released after the iterations above, since a task run there may still call quit(), which asks
  // whether loop_ is running.
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

void GtkWebKitShell::open_window(const WindowOptions& options) {
  if (options.label.empty()) throw ShellError("a window needs a label");
  if (has_window(options.label)) {
    throw ShellError("a window labelled \"" + options.label + "\" already exists");
  }
  auto window = std::make_unique<WebViewWindow>(
      context_.get(), options,
      WebViewWindow::Hooks{&config_, [this](const std::string& label) { window_destroyed(label); },
                           [this](const std::string& label, bool page_loaded, WebProcessEnd end) {
                             window_process_gone(label, page_loaded, end);
                           }});
  auto* raw = window.get();
  // Stored before loading, so that a hook called during the load finds the window by its label.
  windows_.emplace(options.label, std::move(window));
  raw->show_and_load(options.url);
}

void GtkWebKitShell::choose_save_path(std::string_view label, const SaveDialogOptions& options,
                                      SaveChoice done) {
  const auto window = windows_.find(label);
  if (window == windows_.end()) throw ShellError("no window labelled " + std::string(label));
  // The portal's dialog where there is one, GTK's own otherwise; either is
  // modal to the window and asks before replacing a file.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.c_str(), window->second->gtk_window(),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto request = std::make_unique<SaveRequest>(SaveRequest{std::move(done)});
  // From here the signal handler owns the request, and GLib frees it through drop_save_request
  // when the handler goes. The dialog's own reference is held until on_save_response releases it.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_save_response), request.release(),
                        drop_save_request, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

bool GtkWebKitShell::has_window(std::string_view label) const {
  return windows_.find(label) != windows_.end();
}

// An unknown label is ignored, because the window may have gone by the time a posted call runs, as
// with the one from window_process_gone.
void GtkWebKitShell::close_window(std::string_view label) {
  if (const auto window = windows_.find(label); window != windows_.end()) {
    window->second->request_close();
  }
}

void GtkWebKitShell::evaluate(std::string_view label, const std::string& script) {
  if (const auto window = windows_.find(label); window != windows_.end()) {
    window->second->evaluate(script);
  }
}

// Returns copies, so quit() can walk the labels while windows leave the map.
std::vector<std::string> GtkWebKitShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void GtkWebKitShell::run() {
  // With no windows the loop is not entered, since it is the last window's going that normally
  // ends it.
  if (!windows_.empty()) g_main_loop_run(loop_);
  // A failure noted by window_process_gone is thrown here, outside GTK's callbacks, because an
  // exception cannot be relied on to pass through C frames.
  if (!start_failure_.empty()) throw ShellError(start_failure_);
}

void GtkWebKitShell::quit() {
  // Destroying each window runs the usual close path; the loop ends with the last.
  for (const auto& label : window_labels()) {
    // Looked up afresh for each label, as closing one window changes the map and may take others
    // with it.
    if (const auto window = windows_.find(label); window != windows_.end()) {
      window->second->close_now();
    }
  }
  if (windows_.empty() && g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
}

// The returned function holds no pointer to the shell and may be called from any thread; GLib
// queues the task on the default main context. G_PRIORITY_DEFAULT keeps tasks from waiting behind
// lower-priority work such as redraws.
PostToMain GtkWebKitShell::poster() const {
  return [](std::function<void()> task) {
    // GLib owns the task until it has run (or the source is dropped).
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, owned.release(), drop_posted);
  };
}

// Erasing the entry deletes the window object. The loop is told to stop only if it is running, as
// windows can also go outside run().
void GtkWebKitShell::window_destroyed(const std::string& label) {
  if (const auto window = windows_.find(label); window != windows_.end()) {
    windows_.erase(window);
  }
  if (windows_.empty() && g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
}

void GtkWebKitShell::window_process_gone(const std::string& label, bool page_loaded,
                                         WebProcessEnd end) {
  const auto action = after_web_process_loss({label == config_.trusted_label, page_loaded, end});
  const auto window = windows_.find(label);
  if (window == windows_.end() || action == WebProcessAction::nothing) return;
  const auto what = "the web process of the window \"" + label + "\" " + describe(end);
  switch (action) {
    case WebProcessAction::reload:
      std::fprintf(stderr, "%s; reloading its page\n", what.c_str());
      window->second->reload();
      break;
    case WebProcessAction::close_window:
      std::fprintf(stderr, "%s before its page loaded; closing the window\n", what.c_str());
      // Posted and not called directly, because this runs inside a hook of the very window that
      // would be destroyed. The lambda keeps its own copy of the label.
      poster()([this, label] { close_window(label); });
      break;
    case WebProcessAction::fail_start:
      // Kept for run() to throw once the posted quit() has closed the windows and the loop has
      // returned.
      start_failure_ = what + " before its page loaded";
      poster()([this] { quit(); });
      break;
    case WebProcessAction::nothing:
      break;
  }
}

void GtkWebKitShell::on_scheme_request(WebKitURISchemeRequest* request, GtkWebKitShell* self) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  const char* host = parsed != nullptr ? g_uri_get_host(parsed) : nullptr;
  const bool ours = host != nullptr && self->config_.trusted_origin ==
                                           self->config_.scheme + "://" + std::string(host);
  if (parsed != nullptr) g_uri_unref(parsed);
  if (!ours) {
    finish_with_bytes(request, {404, "text/plain", {'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'}});
    return;
  }
  finish_with_bytes(request, self->config_.serve(path != nullptr ? path : "/"));
}

void GtkWebKitShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                           GtkWebKitShell* self) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_.app_name.c_str());
  const auto version = version_parts(self->config_.app_version);
  webkit_application_info_set_version(info, version[0], version[1], version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

// The driver's first browsing context is the main window as it already is.
WebKitWebView* GtkWebKitShell::on_automation_view(WebKitAutomationSession*, GtkWebKitShell* self) {
  const auto main = self->windows_.find(self->config_.trusted_label);
  // With no main window open the driver gets no view; none is created for it.
  return main != self->windows_.end() ? main->second->view() : nullptr;
}

gboolean GtkWebKitShell::on_stop_signal(GtkWebKitShell* self) {
  self->quit();
  // Keeping the source lets a second signal be handled too, and leaves its id valid for the
  // destructor to remove.
  return G_SOURCE_CONTINUE;
}

}  // namespace tallyhold::shell::gtk_webkit
