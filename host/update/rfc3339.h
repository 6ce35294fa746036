#pragma once

#include <string_view>

namespace tallyhold::update {

// Whether `text` is an RFC 3339 date-time: "2026-03-01T12:00:00Z",
// "2026-03-01t12:00:00.5+01:00". Fields are checked against the calendar
// (days per month, leap years), hours 00-23, minutes 00-59, seconds 00-60
// (a leap second), offsets up to 23:59.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace tallyhold::update
