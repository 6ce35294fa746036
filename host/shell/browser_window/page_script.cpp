#include "shell/browser_window/page_script.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "shell/browser_window/page_gate.h"

namespace tallyhold::shell::browser_window {

namespace {

constexpr std::string_view kShim = R"JS((() => {
  const handlerName = __HANDLER__;
  const pending = new Map();
  const waiting = [];
  let nextId = 1;
  const socket = new WebSocket(`ws://${location.host}__BRIDGE__`);
  const failAll = (text) => {
    for (const { reject } of pending.values()) reject(new Error(text));
    pending.clear();
  };
  socket.onopen = () => {
    for (const text of waiting.splice(0)) socket.send(text);
  };
  socket.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (message.kind === 'close') {
      // Leaving the origin makes the browser write the page's storage out
      // now, before the host ends the browser.
      try {
        window.close();
      } finally {
        location.replace('about:blank');
      }
      return;
    }
    if (message.kind === 'evaluate') {
      try {
        (0, eval)(message.script);
      } catch (error) {
        console.error(error);
      }
      return;
    }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (!message.ok) {
      call.reject(new Error(message.error));
      return;
    }
    let value;
    try {
      value = JSON.parse(message.json);
    } catch {
      call.reject(new Error('malformed host answer'));
      return;
    }
    call.resolve(value);
  };
  socket.onclose = () => failAll('the host connection closed');
  const handler = Object.freeze({
    postMessage(message) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        const text = JSON.stringify({ id, message });
        if (socket.readyState > 1) {
          reject(new Error('the host connection closed'));
          return;
        }
        pending.set(id, { resolve, reject });
        if (socket.readyState === 1) socket.send(text);
        else waiting.push(text);
      });
    },
  });
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers[handlerName] = handler;
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The index just past the opening tag `<name ...>` (case ignored), or npos.
std::size_t after_open_tag(std::string_view html, std::string_view name) {
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string open = "<" + std::string(name);
  for (auto at = lower.find(open); at != std::string::npos; at = lower.find(open, at + 1)) {
    const auto next = at + open.size();
    if (next < lower.size() &&
        (lower[next] == '>' || std::isspace(static_cast<unsigned char>(lower[next])) != 0)) {
      const auto close = lower.find('>', next);
      return close == std::string::npos ? std::string::npos : close + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

std::string page_script(std::string_view handler, std::string_view document_start_script) {
  std::string script(kShim);
  replace_all(script, "__HANDLER__", nlohmann::json(std::string(handler)).dump());
  replace_all(script, "__BRIDGE__", kBridgePath);
  script += document_start_script;
  script += '\n';
  return script;
}

std::string insert_head_script(std::string_view html, std::string_view script_path) {
  const auto tag = "<script src=\"" + std::string(script_path) + "\"></script>";
  auto at = after_open_tag(html, "head");
  if (at == std::string::npos) at = after_open_tag(html, "html");
  if (at == std::string::npos) at = 0;
  std::string out(html.substr(0, at));
  out += tag;
  out += html.substr(at);
  return out;
}

}  // namespace tallyhold::shell::browser_window
