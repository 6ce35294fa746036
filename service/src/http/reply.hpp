#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

#include "http/message.hpp"

namespace tallyhold {

void send_json(Response& res, int status, const nlohmann::json& body);
// Answers {"<name>": list}, moving the list rather than copying it.
void send_list(Response& res, const char* name, nlohmann::json&& list);
void send_no_content(Response& res);
void send_error(Response& res, int status, std::string_view message);
void send_html(Response& res, int status, const std::string& html);
void send_redirect(Response& res, const std::string& location);

}  // namespace tallyhold
