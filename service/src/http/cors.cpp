/*
 * Decides which browser origins may read replies and answers their preflight requests. Both
 * functions ask the configuration about the Origin header, but only apply_cors writes
 * Access-Control-Allow-Origin, so a preflight reply needs it as well.
 */
#include "http/cors.hpp"

#include "http/reply.hpp"

namespace tallyhold {

void apply_cors(const Config& config, const Request& request, Response& res) {
  if (!request.has_header("Origin")) return;
  if (!res.has_header("Vary")) res.set_header("Vary", "Origin");
  std::string origin = request.get_header_value("Origin");
  if (!config.origin_allowed(origin) || res.has_header("Access-Control-Allow-Origin")) return;
  res.set_header("Access-Control-Allow-Origin", origin);
}

void answer_preflight(const Config& config, const Request& request, Response& res) {
  std::string origin = request.get_header_value("Origin");
  // A request without an Origin header is not refused here.
  if (request.has_header("Origin") && !config.origin_allowed(origin)) {
    send_error(res, 403, "origin not allowed");
    return;
  }
  send_no_content(res);
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE");
  res.set_header("Access-Control-Allow-Headers", "authorization, content-type");
  // In seconds: a browser may reuse this answer for ten minutes.
  res.set_header("Access-Control-Max-Age", "600");
}

}  // namespace tallyhold
