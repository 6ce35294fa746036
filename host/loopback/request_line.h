#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyhold {

// The bearer token carried by a loopback callback's request line, taken byte
// for byte (no percent-decoding). The line is split at runs of Unicode white
// space; the second piece is the target, the text after its first "?" (up to a
// second "?") is the query, and the first "token=" pair of the query wins. Its
// value may be empty. A line that is not valid UTF-8 counts as empty.
std::optional<std::string> token_from_request_line(std::string_view line);

}  // namespace tallyhold
