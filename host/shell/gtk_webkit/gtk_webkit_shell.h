/*
 * Declares the GTK implementation of the Shell interface, which owns the web context, the main
 * loop and the windows. GTK and WebKit call its static functions with the shell as their last
 * argument, and those pass the work on to the instance. Windows use the two private window_
 * methods to report their end or a lost web process, which is how entries leave the map and the
 * loop stops.
 */
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "shell/gtk_webkit/gobject_ptr.h"
#include "shell/gtk_webkit/web_view_window.h"
#include "shell/shell.h"

namespace tallyhold::shell::gtk_webkit {

// The shell on GTK 3 + WebKitGTK 4.1: one web context with per-user
// persistent storage, the embedded scheme, and the windows by label.
class GtkWebKitShell final : public Shell {
 public:
  explicit GtkWebKitShell(ShellConfig config);
  ~GtkWebKitShell() override;
  // Callbacks and windows hold plain pointers to this object, so it can be neither copied nor
  // moved.
  GtkWebKitShell(const GtkWebKitShell&) = delete;
  GtkWebKitShell& operator=(const GtkWebKitShell&) = delete;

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
  // Static because C callbacks cannot carry a member function; `self` is the user data given at
  // registration.
  static void on_scheme_request(WebKitURISchemeRequest* request, GtkWebKitShell* self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    GtkWebKitShell* self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession* session, GtkWebKitShell* self);
  static gboolean on_stop_signal(GtkWebKitShell* self);
  void window_destroyed(const std::string& label);
  void window_process_gone(const std::string& label, bool page_loaded, WebProcessEnd end);

  // Windows keep a pointer to this member, so it is declared before them and outlives them.
  ShellConfig config_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  // std::less<> allows lookup by string_view without building a string. Erasing an entry destroys
  // its window.
  std::map<std::string, std::unique_ptr<WebViewWindow>, std::less<>> windows_;
  GMainLoop* loop_ = nullptr;
  // 0 means that no source was added, and the destructor then skips the removal.
  guint sigint_source_ = 0;
  guint sigterm_source_ = 0;
  std::string start_failure_;  // set when the main window's page could not be shown
};

}  // namespace tallyhold::shell::gtk_webkit
