#pragma once
#include "app/config.hpp"
#include "http/message.hpp"

namespace tallyhold {

// Echoes an allowed Origin (the desktop host's and the configured browser
// origins); other origins get no CORS headers and so no access from scripts.
void apply_cors(const Config& config, const Request& request, Response& res);

// Answers a preflight: 204 with the allowed methods and headers.
void answer_preflight(const Config& config, const Request& request, Response& res);

}  // namespace tallyhold
