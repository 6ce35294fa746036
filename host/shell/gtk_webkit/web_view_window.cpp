/*
 * Builds one GTK window around one WebKit view and turns their signals into calls on the config
 * callbacks and the shell's hooks. A script message goes to on_message together with an answer
 * object that settles the page's promise, at once or later. Load and process signals keep
 * page_loaded_ current and report when a page has gone. GTK owns the widgets: window_ and view_
 * are borrowed and become null together when the window ends, so show_and_load has to be called
 * before that.
 */
#include "shell/gtk_webkit/web_view_window.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "bridge/access_rules.h"
#include "shell/rendering_policy.h"

namespace tallyhold::shell::gtk_webkit {

namespace {

// Lets unique_ptr release strings allocated by GLib, which need g_free rather than delete.
struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// Holds the page's pending promise until the host answers it.
struct PendingReply {
  // The reply is not a GObject, so GObjectPtr cannot hold it and its reference is counted by hand.
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::share(c)) {}
  // A copy would release the same reply reference twice.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
};

// The error_code form makes a missing /dev/dri an empty listing instead of an exception;
// gpu_render_node then keeps its default.
RenderingFacts rendering_facts() {
  RenderingFacts facts;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    // Matches render nodes such as renderD128, but not display nodes such as card0.
    if (entry.path().filename().string().starts_with("renderD")) facts.gpu_render_node = true;
  }
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty and "0" count as not forced; any other text, such as "1" or "true", counts as
  // forced.
  facts.software_gl_forced =
      forced != nullptr && *forced != '\0' && std::string_view(forced) != "0";
  return facts;
}

// Read once: the machine does not change while the program runs.
bool composite_on_gpu() {
  static const bool composite = use_accelerated_compositing(rendering_facts());
  return composite;
}

}  // namespace

// Creates the window and view without showing or loading anything; show_and_load does that. The
// config behind the hooks is kept by pointer and must outlive this object.
WebViewWindow::WebViewWindow(WebKitWebContext* context, const WindowOptions& options, Hooks hooks)
    : label_(options.label), hooks_(std::move(hooks)) {
  const auto& config = *hooks_.config;

  content_manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Runs in the top frame only, before the page's own scripts, so those can rely on what it sets
  // up. The manager keeps its own reference, hence the unref below.
  auto* marker = webkit_user_script_new(
      config.document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), marker);
  webkit_user_script_unref(marker);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_manager_.get(), config.message_handler.c_str(), nullptr);
  // The part after "::" limits the signal to this handler's name. It is connected before the view
  // exists, so no page can post a message too early.
  const std::string signal = "script-message-with-reply-received::" + config.message_handler;
  message_handler_id_ =
      g_signal_connect(content_manager_.get(), signal.c_str(), G_CALLBACK(on_script_message), this);

  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  if (!options.user_agent.empty()) {
    webkit_settings_set_user_agent(settings.get(), options.user_agent.c_str());
  }
  if (!composite_on_gpu()) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  // The context, content manager and automation flag can only be set at construction, so the view
  // is made with g_object_new instead of being configured afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content_manager_.get(), "settings",
                                       settings.get(), "is-controlled-by-automation",
                                       config.automation ? TRUE : FALSE, nullptr));

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options.inner_size.width,
                              options.inner_size.height);
  if (options.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = options.min_inner_size->width;
    hints.min_height = options.min_inner_size->height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(GTK_WINDOW(window_), TRUE);
  if (options.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  // GdkPixbuf trusts the dimensions it is given, so the buffer must match them exactly: a size of
  // 32 needs 32 * 32 * 4 = 4096 bytes, in rows of 128. An icon that does not fit is left out.
  if (config.icon.size > 0 &&
      config.icon.rgba.size() ==
          static_cast<std::size_t>(config.icon.size * config.icon.size * 4)) {
    auto* bytes = g_bytes_new(config.icon.rgba.data(), config.icon.rgba.size());
    auto icon = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config.icon.size,
                                  config.icon.size, config.icon.size * 4));
    g_bytes_unref(bytes);
    gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
  }
  // The window takes over the view's floating reference, so destroying the window also lets go of
  // the view.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_gone), this);
  // Only the trusted window restricts its frames; other windows keep WebKit's default policy.
  if (label_ == config.trusted_label) {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  }
}

// The message handler is disconnected separately because it sits on the content manager, which
// destroy() does not touch and which the view may keep alive for longer.
WebViewWindow::~WebViewWindow() {
  if (message_handler_id_ != 0) {
    g_signal_handler_disconnect(content_manager_.get(), message_handler_id_);
  }
  destroy();
}

void WebViewWindow::show_and_load(const std::string& url) {
  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

// Goes through GTK's normal close request, like the title bar button, and does nothing once the
// window has gone.
void WebViewWindow::request_close() {
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

// Destroys the window at once. on_destroy runs inside this call and may delete the object, so
// callers must not use it afterwards.
void WebViewWindow::close_now() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

// The quiet way out, used by the destructor: handlers are disconnected first, so neither
// on_page_gone nor the destroyed hook is called. close_now is the path that does report.
void WebViewWindow::destroy() {
  if (window_ == nullptr) return;
  // Cleared before anything else, so a nested call finds null and returns.
  auto* window = std::exchange(window_, nullptr);
  g_signal_handlers_disconnect_by_data(window, this);
  // Done while the view still exists, since destroying the window may free it.
  g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
  gtk_widget_destroy(window);
}

// Sends the script without a callback, so its result and any error it throws are dropped. Without
// a view the call is ignored.
void WebViewWindow::evaluate(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Reached when the user closes the window or through close_now. The pointers are cleared before
// any callback runs, so a callback that calls this object again finds no window and does nothing.
void WebViewWindow::on_destroy(GtkWidget* widget, WebViewWindow* self) {
  g_signal_handlers_disconnect_by_data(widget, self);
  if (self->view_ != nullptr) g_signal_handlers_disconnect_by_data(self->view_, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  // Label and hook are copied because the hook may delete this object, which would free the string
  // and the function while both are in use.
  const auto label = self->label_;
  const auto destroyed = self->hooks_.destroyed;
  if (self->hooks_.config->on_page_gone) self->hooks_.config->on_page_gone(label);
  // May delete `self`; nothing touches it afterwards.
  destroyed(label);
}

// window.close() from the page: the window goes, through the usual destroy path.
void WebViewWindow::on_view_close(WebKitWebView*, WebViewWindow* self) { self->close_now(); }

void WebViewWindow::reload() {
  if (view_ != nullptr) webkit_web_view_reload(view_);
}

// page_loaded_ is true only between the end of one load and the start of the next. A committed
// load has replaced the previous page, so that is when on_page_gone is reported, the first load
// included.
void WebViewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, WebViewWindow* self) {
  if (event == WEBKIT_LOAD_STARTED) self->page_loaded_ = false;
  if (event == WEBKIT_LOAD_FINISHED) self->page_loaded_ = true;
  if (event == WEBKIT_LOAD_COMMITTED && self->hooks_.config->on_page_gone) {
    self->hooks_.config->on_page_gone(self->label_);
  }
}

// The page died with its process, so on_page_gone is reported before the shell decides what to do
// with the window.
void WebViewWindow::on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    WebViewWindow* self) {
  if (self->hooks_.config->on_page_gone) self->hooks_.config->on_page_gone(self->label_);
  const auto end = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? WebProcessEnd::ended_by_host
                   : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                       ? WebProcessEnd::exceeded_memory_limit
                       : WebProcessEnd::crashed;
  // Reading also clears the flag: if the process ends again before a reloaded page has finished,
  // the shell is told that no page was loaded.
  const bool loaded = std::exchange(self->page_loaded_, false);
  if (self->hooks_.process_gone) self->hooks_.process_gone(self->label_, loaded, end);
}

// In the trusted window, a frame may only show the trusted origin: a foreign
// frame could otherwise post to the bridge while the top frame is ours.
gboolean WebViewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, WebViewWindow* self) {
  // FALSE leaves the decision to WebKit. Only responses are judged here, as they carry the address
  // that finally answered, after any redirects.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // The top frame's own document is left to WebKit's default handling; what follows concerns the
  // other responses.
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  auto* request = webkit_response_policy_decision_get_request(response_decision);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const auto origin = bridge::origin_of(uri != nullptr ? uri : "");
  if (origin == self->hooks_.config->trusted_origin) return FALSE;
  // Ignoring the decision stops the load, and TRUE tells WebKit that it has been settled.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Hands a page's message to the host as JSON text, along with the window label and the view's
// current address. TRUE tells WebKit that the reply is taken care of, even if it comes later.
gboolean WebViewWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, WebViewWindow* self) {
  // Both callbacks below share this object, so the reply and its context stay alive until the last
  // copy of either is gone. The host can therefore answer after this handler has returned.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // A value with no JSON form, such as undefined, gives null and is passed on as empty text.
  GText json(jsc_value_to_json(value, 0));
  const char* uri = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;

  PageMessage message{self->label_, uri != nullptr ? uri : "", json ? json.get() : ""};
  MessageReply answer{
      [pending](const std::string& result) {
        auto* value = jsc_value_new_from_json(pending->context.get(), result.c_str());
        // `result` must be JSON text. If it cannot be parsed, the page's promise is rejected with
        // a fixed message instead of being left pending.
        if (value == nullptr) {
          webkit_script_message_reply_return_error_message(pending->reply, "malformed host answer");
          return;
        }
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
      },
      [pending](const std::string& failure) {
        webkit_script_message_reply_return_error_message(pending->reply, failure.c_str());
      }};
  self->hooks_.config->on_message(std::move(message), std::move(answer));
  return TRUE;
}

}  // namespace tallyhold::shell::gtk_webkit
