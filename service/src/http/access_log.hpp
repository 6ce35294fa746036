#pragma once
#include <string>
#include <string_view>

namespace tallyhold {

// Text fit for a one-line log entry: control characters (C0, DEL, C1, the
// Unicode line and paragraph separators, the bidirectional marks, embeddings,
// overrides and isolates) and backslashes become escapes such as "\x0d",
// "\u2028" or "\u202e"; bytes that are not UTF-8 become "\xff".
std::string log_escape(std::string_view text);

// Writes "METHOD PATH STATUS" as one line of three fields, each free of
// spaces (a space in the path is logged as "\x20", a missing field as "-").
// Paths only: queries and headers may carry secrets and are never logged.
void log_request(std::string_view method, std::string_view path, int status);
// The same fields as one JSON object per line:
// {"method":"GET","path":"/api/v1/me","status":200}, escaped as above.
void log_request_json(std::string_view method, std::string_view path, int status);
std::string json_log_line(std::string_view method, std::string_view path, int status);

// Writes "error: WHAT" as one line, escaped the same way.
void log_error(std::string_view what);

}  // namespace tallyhold
