/*
 * Builds the scripts the host runs in a page, most of them a call to one of the bridge object's
 * delivery functions with an id and a JSON literal.
 */
#include "bridge/page_scripts.h"

namespace tallyhold::bridge {

std::string_view desktop_marker_script() { return "window.isDesktopHost = true;"; }

std::string script_json(const nlohmann::json& value) {
  // Indent -1 keeps the text on one line, and the true flag asks for ASCII only, so U+2028, for
  // instance, is written as an escape.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string event_delivery_script(std::uint64_t subscription_id, std::string_view event,
                                  const nlohmann::json& payload) {
  const nlohmann::json message{{"event", event}, {"payload", payload}};
  // The ?. makes the script do nothing in a page that has no bridge object.
  return "window.__TALLYHOLD_BRIDGE__?.deliverEvent(" + std::to_string(subscription_id) + ", " +
         script_json(message) + ");";
}

std::string channel_message_script(std::uint64_t channel_id, std::uint64_t index,
                                   const nlohmann::json& message) {
  const nlohmann::json envelope{{"index", index}, {"message", message}};
  return "window.__TALLYHOLD_BRIDGE__?.deliverChannel(" + std::to_string(channel_id) + ", " +
         script_json(envelope) + ");";
}

std::string channel_end_script(std::uint64_t channel_id, std::uint64_t index) {
  const nlohmann::json envelope{{"index", index}, {"end", true}};
  return "window.__TALLYHOLD_BRIDGE__?.deliverChannel(" + std::to_string(channel_id) + ", " +
         script_json(envelope) + ");";
}

}  // namespace tallyhold::bridge
