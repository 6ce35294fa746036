#pragma once
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string_view>

namespace tallyhold {

void send_json(httplib::Response& res, int status, const nlohmann::json& body);
// Answers {"<name>": list}, moving the list rather than copying it.
void send_list(httplib::Response& res, const char* name, nlohmann::json&& list);
void send_no_content(httplib::Response& res);
void send_error(httplib::Response& res, int status, std::string_view message);
void send_html(httplib::Response& res, int status, const std::string& html);
void send_redirect(httplib::Response& res, const std::string& location);

}  // namespace tallyhold
