/*
 * Builds the JavaScript that gives a page its host bridge and places its window, and puts the tag
 * that loads it into HTML. The scripts are templates whose __NAME__ marks are replaced with JSON
 * or fixed text. The output of window_page_script must run after that of page_script, since it
 * calls window.__tallyholdMeasured and, for saving, wraps the handler that the shim registers.
 * insert_head_script works on the HTML alone and knows nothing of the script's content.
 */
#include "shell/browser_window/page_script.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "shell/browser_window/page_gate.h"

namespace tallyhold::shell::browser_window {

namespace {

// Each postMessage gets an id and is kept in `pending` until an answer with that id arrives, so
// answers may come in any order. Calls made while the socket is connecting queue in `waiting` and
// go out in order on open. Once the socket is closing or closed, new calls reject at once, and
// onclose rejects those still pending, so no promise is left hanging. An answer is parsed twice,
// because message.json is itself JSON text. Measurements carry no id and expect no answer; after a
// close they are dropped.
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
  // What the page measured of its window, for the windows the host opens later.
  Object.defineProperty(window, '__tallyholdMeasured', {
    value: (measured) => {
      const text = JSON.stringify({ kind: 'measured', measured });
      if (socket.readyState === 1) socket.send(text);
      else if (socket.readyState === 0) waiting.push(text);
    },
  });
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers[handlerName] = handler;
})();
)JS";

// sessionStorage marks a window as placed, so a reload only reports its measurements; if reading
// it throws, the page counts as newly opened. Otherwise fit corrects the size by the difference: a
// wanted 800x600 measured as 800x572 gives resizeBy(0, 28). Each resize restarts the 500 ms timer,
// and only a size that still holds when it fires ends the opening. The 5000 ms timer ends it
// regardless, and `opening` turning false keeps placed from running twice. The minimum has a
// listener of its own that lasts as long as the page.
constexpr std::string_view kWindowGeometry = R"JS((() => {
  const inner = __INNER__;
  const min = __MIN__;
  const center = __CENTER__;
  const sized = () => window.innerWidth === inner[0] && window.innerHeight === inner[1];
  const report = () => {
    window.__tallyholdMeasured({
      frame: [window.outerWidth - window.innerWidth, window.outerHeight - window.innerHeight],
      screen: [screen.availLeft || 0, screen.availTop || 0, screen.availWidth, screen.availHeight],
    });
  };
  const centre = () => {
    window.moveTo(
      Math.max(0, Math.round((screen.availLeft || 0) + (screen.availWidth - window.outerWidth) / 2)),
      Math.max(0, Math.round((screen.availTop || 0) + (screen.availHeight - window.outerHeight) / 2)),
    );
  };
  const placed = () => {
    Object.defineProperty(window, '__tallyholdPlaced', { value: true });
    report();
  };
  // Once per window: a reload keeps the size and place the user gave it.
  let opening = true;
  try {
    opening = sessionStorage.getItem('__tallyhold_window_placed') === null;
    sessionStorage.setItem('__tallyhold_window_placed', '1');
  } catch {}
  if (!opening) {
    window.addEventListener('load', placed, { once: true });
  } else {
    // The browser draws its frame after the page has started, shrinking the
    // page: the window is placed once it has kept the size for a moment.
    let quiet;
    const fit = () => {
      if (!opening || window.innerWidth === 0) return;
      if (!sized()) window.resizeBy(inner[0] - window.innerWidth, inner[1] - window.innerHeight);
      else if (center) centre();
      clearTimeout(quiet);
      quiet = setTimeout(() => {
        if (!sized()) {
          fit();
          return;
        }
        opening = false;
        placed();
      }, 500);
    };
    window.addEventListener('resize', fit);
    window.addEventListener('load', fit, { once: true });
    fit();
    // Whatever happened, after a few seconds the window is the user's.
    setTimeout(() => {
      if (!opening) return;
      opening = false;
      clearTimeout(quiet);
      placed();
    }, 5000);
  }
  if (min) {
    window.addEventListener('resize', () => {
      const dx = Math.max(0, min[0] - window.innerWidth);
      const dy = Math.max(0, min[1] - window.innerHeight);
      if (dx > 0 || dy > 0) window.resizeBy(dx, dy);
    });
  }
})();
)JS";

// The host's dialog.save rules, kept by the browser's own save dialog: the
// same name check, whole or nothing (the browser writes beside the file and
// moves it into place on close), a closed dialog is "not saved".
constexpr std::string_view kSaveInPage = R"JS((() => {
  const handlers = window.webkit.messageHandlers;
  const host = handlers[__HANDLER__];
  const plainName = (name) =>
    typeof name === 'string' &&
    name !== '' &&
    name !== '.' &&
    name !== '..' &&
    new TextEncoder().encode(name).length <= 255 &&
    !/[\/\0]/.test(name);
  const save = async (args) => {
    const name = args && args.suggestedName;
    const content = args && args.content;
    if (typeof name !== 'string') throw new Error('suggestedName must be a string');
    if (typeof content !== 'string') throw new Error('content must be a string');
    if (!plainName(name)) throw new Error('not a file name: ' + name.slice(0, 64));
    if (typeof window.showSaveFilePicker !== 'function') {
      throw new Error('this browser has no save dialog');
    }
    let file;
    try {
      file = await window.showSaveFilePicker({ suggestedName: name });
    } catch (error) {
      if (error && error.name === 'AbortError') return { saved: false };
      throw new Error('the save dialog failed: ' + ((error && error.message) || error));
    }
    let writable;
    try {
      writable = await file.createWritable();
      await writable.write(content);
      await writable.close();
    } catch (error) {
      if (writable) await writable.abort().catch(() => {});
      throw new Error('cannot write ' + file.name + ': ' + ((error && error.message) || error));
    }
    return { saved: true, path: file.name };
  };
  handlers[__HANDLER__] = Object.freeze({
    postMessage(message) {
      if (message && message.cmd === 'dialog.save') return save(message.args);
      return host.postMessage(message);
    },
  });
})();
)JS";

// The search goes on after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, or the search could stay in one place.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The index just past the opening tag `<name ...>` (case ignored), or npos.
std::size_t after_open_tag(std::string_view html, std::string_view name) {
  // Only the search uses the lowered copy. Lowering works byte by byte and keeps the length, so an
  // index found here is also right for `html`.
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string open = "<" + std::string(name);
  for (auto at = lower.find(open); at != std::string::npos; at = lower.find(open, at + 1)) {
    const auto next = at + open.size();
    // The character after the name must end it, so "<header>" is not taken for "<head". A tag cut
    // off by the end of the text never matches.
    if (next < lower.size() &&
        (lower[next] == '>' || std::isspace(static_cast<unsigned char>(lower[next])) != 0)) {
      // A tag that is never closed gives npos, which sends the caller to its next choice.
      const auto close = lower.find('>', next);
      return close == std::string::npos ? std::string::npos : close + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

// The handler name becomes a quoted JavaScript string through its JSON form, so a quote or
// backslash in it cannot end the literal early. dump throws when the name is not valid UTF-8.
std::string page_script(std::string_view handler, std::string_view document_start_script) {
  std::string script(kShim);
  replace_all(script, "__HANDLER__", nlohmann::json(std::string(handler)).dump());
  replace_all(script, "__BRIDGE__", kBridgePath);
  // Appended after the replacements, so a mark such as __HANDLER__ inside the caller's script
  // stays as written. It also runs after the shim and can use the message handler. The newline
  // keeps a closing // comment from swallowing text added later.
  script += document_start_script;
  script += '\n';
  return script;
}

// Sizes go in as two-element arrays, width first. Without a minimum the text is null, which makes
// the script's `if (min)` skip its resize listener.
std::string window_page_script(std::string_view handler, const WindowPage& page) {
  const auto pair = [](Size size) { return nlohmann::json::array({size.width, size.height}); };
  std::string script(kWindowGeometry);
  replace_all(script, "__INNER__", pair(page.inner_size).dump());
  replace_all(script, "__MIN__",
              page.min_inner_size ? pair(*page.min_inner_size).dump() : std::string("null"));
  replace_all(script, "__CENTER__", page.center ? "true" : "false");
  // The save script takes the shim's handler, then registers its own under the same name. It
  // answers dialog.save itself and passes every other message on to the first handler, so callers
  // in the page notice no difference.
  if (page.saves_in_page) {
    std::string save(kSaveInPage);
    replace_all(save, "__HANDLER__", nlohmann::json(std::string(handler)).dump());
    script += save;
  }
  return script;
}

// In "<html><head><title>" the tag goes in at index 12, ahead of the page's own head scripts.
// Without async or defer it blocks parsing, so the bridge exists before they run. The path is
// written unescaped and must hold no quote.
std::string insert_head_script(std::string_view html, std::string_view script_path) {
  const auto tag = "<script src=\"" + std::string(script_path) + "\"></script>";
  auto at = after_open_tag(html, "head");
  if (at == std::string::npos) at = after_open_tag(html, "html");
  // npos has to become 0 here, as substr throws for a position past the end.
  if (at == std::string::npos) at = 0;
  std::string out(html.substr(0, at));
  out += tag;
  out += html.substr(at);
  return out;
}

}  // namespace tallyhold::shell::browser_window
