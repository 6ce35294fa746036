#include "http/reply.hpp"

namespace tallyhold {

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Replace rather than escape invalid UTF-8 so a stored name can never break a reply.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void send_list(httplib::Response& res, const char* name, nlohmann::json&& list) {
  nlohmann::json body = nlohmann::json::object();
  body[name] = std::move(list);
  send_json(res, 200, body);
}

void send_no_content(httplib::Response& res) {
  res.status = 204;
  res.body.clear();
}

void send_error(httplib::Response& res, int status, std::string_view message) {
  send_json(res, status, nlohmann::json{{"error", message}});
}

void send_html(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

void send_redirect(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
}

}  // namespace tallyhold
