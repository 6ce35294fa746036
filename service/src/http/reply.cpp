/*
 * Fills in a Response for the usual kinds of answer. JSON replies, lists and errors included, pass
 * through send_json, and content is stored with set_content, which also clears a file set before.
 */
#include "http/reply.hpp"

namespace tallyhold {

void send_json(Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Replace rather than escape invalid UTF-8 so a stored name can never break a reply.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void send_list(Response& res, const char* name, nlohmann::json&& list) {
  nlohmann::json body = nlohmann::json::object();
  body[name] = std::move(list);
  send_json(res, 200, body);
}

// Clears both possible sources of content, since a 204 reply carries none.
void send_no_content(Response& res) {
  res.status = 204;
  res.body.clear();
  res.file.reset();
}

void send_error(Response& res, int status, std::string_view message) {
  send_json(res, status, nlohmann::json{{"error", message}});
}

// The markup goes out as given, so callers must escape any text they put into it.
void send_html(Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

void send_redirect(Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
  res.set_header("Cache-Control", "no-store");
  // Keeps the address of the redirecting page out of the Referer header.
  res.set_header("Referrer-Policy", "no-referrer");
}

}  // namespace tallyhold
