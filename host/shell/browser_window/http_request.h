#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading the head of an HTTP/1.1 request and deciding what the page server
// does with it. Pure: no sockets here.
namespace tallyhold::shell::browser_window {

// The most a request head may take, blank line included.
inline constexpr std::size_t kRequestHeadLimit = 16 * 1024;

struct RequestHead {
  std::string method;
  std::string target;  // as sent: path and query
  std::string version;
  // Field names in lower case, values without surrounding blanks, in order.
  std::vector<std::pair<std::string, std::string>> fields;
};

// Where the head ends in `bytes` (the index just past the blank line), or
// nothing while the blank line has not come yet.
std::optional<std::size_t> head_end(std::string_view bytes);

// The head `text` (up to and including the blank line), or nothing when it
// is not a well-formed HTTP/1.x request head (folded lines, a field without
// a name, bytes outside printable ASCII in the request line).
std::optional<RequestHead> parse_request_head(std::string_view text);

// Every value of the field `name` (lower case).
std::vector<std::string_view> field_values(const RequestHead& head, std::string_view name);
// The single value of `name`; nothing when it is missing or repeated.
std::optional<std::string_view> single_field(const RequestHead& head, std::string_view name);

// The value of cookie `name` in a Cookie field, or nothing.
std::optional<std::string> cookie_value(std::string_view cookie_field, std::string_view name);

// The path of a request target (before any '?') and one query parameter's
// raw value (no percent-decoding: the values this server reads are plain).
std::string_view target_path(std::string_view target);
std::optional<std::string> query_value(std::string_view target, std::string_view name);

// Whether a comma-separated token list (Connection, Upgrade) holds `token`,
// ignoring case.
bool has_token(std::string_view list, std::string_view token);

// Compares secrets in time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace tallyhold::shell::browser_window
