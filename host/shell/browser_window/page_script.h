#pragma once

#include <string>
#include <string_view>

namespace tallyhold::shell::browser_window {

// The script every page of ours loads first: a stand-in for WebKit's
// window.webkit.messageHandlers[handler] over the bridge's WebSocket, then
// the shell's document-start script. postMessage returns a promise that
// resolves with the host's JSON answer as a value or rejects with an Error
// carrying the failure text, as WebKit's reply does; messages the host sends
// unasked are scripts the page runs.
std::string page_script(std::string_view handler, std::string_view document_start_script);

// `html` with `<script src="script_path"></script>` as the first element of
// its head (after <head ...>, else after <html ...>, else at the start).
std::string insert_head_script(std::string_view html, std::string_view script_path);

}  // namespace tallyhold::shell::browser_window
