#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tallyhold {

// Row ids are integers inside the service and opaque strings on the wire.
using Id = std::int64_t;

inline std::string id_text(Id id) { return std::to_string(id); }

// A path segment names a row only when it is a plain positive decimal number.
std::optional<Id> parse_id(const std::string& text);

}  // namespace tallyhold
