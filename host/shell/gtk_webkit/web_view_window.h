#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/gtk_webkit/gobject_ptr.h"
#include "shell/shell.h"
#include "shell/web_process_policy.h"

namespace tallyhold::shell::gtk_webkit {

// One top-level GTK window holding one web view with a content manager of
// its own, so each bridge message is known to come from this window.
class WebViewWindow {
 public:
  struct Hooks {
    const ShellConfig* config;
    // Called once the GTK window is gone; the owner then drops this object.
    std::function<void(const std::string& label)> destroyed;
    // The page's web process went away; whether the page had finished
    // loading since its last (re)load.
    std::function<void(const std::string& label, bool page_loaded, WebProcessEnd end)> process_gone;
  };

  WebViewWindow(WebKitWebContext* context, const WindowOptions& options, Hooks hooks);
  ~WebViewWindow();
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  void show_and_load(const std::string& url);
  // As the close button would: the window may still stay, the page decides.
  void request_close();
  // Destroys the window now; the owner hears of it through `destroyed`.
  void close_now();
  // Destroys the window without telling the owner (the owner is dropping it).
  void destroy();
  void evaluate(const std::string& script);
  // Loads the page again (with a fresh web process after a crash).
  void reload();

 private:
  static void on_destroy(GtkWidget* widget, WebViewWindow* self);
  static void on_view_close(WebKitWebView* view, WebViewWindow* self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WebViewWindow* self);
  static void on_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              WebViewWindow* self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, WebViewWindow* self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, WebViewWindow* self);

  std::string label_;
  Hooks hooks_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  gulong message_handler_id_ = 0;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;
  bool page_loaded_ = false;
};

}  // namespace tallyhold::shell::gtk_webkit
