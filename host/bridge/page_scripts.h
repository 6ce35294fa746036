#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tallyhold::bridge {

// Runs at document start in every page of every window, before the page's
// own scripts, so the interface can tell it runs inside the host.
std::string_view desktop_marker_script();

// Hands one event to the page's handler registered under `subscription_id`.
std::string event_delivery_script(std::uint64_t subscription_id, std::string_view event,
                                  const nlohmann::json& payload);

// Hands one progress message (or, with `end`, the end marker) to the page's
// channel `channel_id`; the page puts them back in index order.
std::string channel_message_script(std::uint64_t channel_id, std::uint64_t index,
                                   const nlohmann::json& message);
std::string channel_end_script(std::uint64_t channel_id, std::uint64_t index);

// JSON text safe to embed in a script: non-ASCII is escaped, and bytes that
// are not UTF-8 are replaced rather than failing the delivery.
std::string script_json(const nlohmann::json& value);

}  // namespace tallyhold::bridge
