#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tallyhold::shell::browser_window {

// The script every page of ours loads first: a stand-in for WebKit's
// window.webkit.messageHandlers[handler] over the bridge's WebSocket, then
// the shell's document-start script. postMessage returns a promise that
// resolves with the host's JSON answer as a value or rejects with an Error
// carrying the failure text, as WebKit's reply does; messages the host sends
// unasked are scripts the page runs.
std::string page_script(std::string_view handler, std::string_view document_start_script);

// What one window's page adds to the shim.
struct WindowPage {
  // The browser's --window-size is the outer size; the page, which knows the
  // frame around it, sets this inner size (and centres the window) once per
  // window, and keeps it from shrinking below the minimum.
  Size inner_size;
  std::optional<Size> min_inner_size;
  bool center = true;
  // dialog.save is answered by the browser's own save dialog (the File System
  // Access API): for a platform where the host has no dialog of its own.
  bool saves_in_page = false;
};
std::string window_page_script(std::string_view handler, const WindowPage& page);

// `html` with `<script src="script_path"></script>` as the first element of
// its head (after <head ...>, else after <html ...>, else at the start).
std::string insert_head_script(std::string_view html, std::string_view script_path);

}  // namespace tallyhold::shell::browser_window
