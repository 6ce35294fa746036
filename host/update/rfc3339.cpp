/*
 * Checks a date-time by fixed positions: the numeric fields are read first, then the separators
 * between them, then the ranges, and last the optional fraction and the required offset, whose
 * length varies. Each step relies on the ones before it, above all on the length check that makes
 * the fixed positions readable.
 */
#include "update/rfc3339.h"

#include <optional>

namespace tallyhold::update {

namespace {

// Reads exactly `digits` decimal digits at `at`.
std::optional<int> field(std::string_view text, std::size_t at, std::size_t digits) {
  // Too few characters left gives empty, as a character that is not a digit does; no sign or space
  // is accepted.
  if (at + digits > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, since it indexes the table; the caller tests it first in
  // the same condition. 2000 is a leap year, 1900 is not.
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  // full-date "T" partial-time: YYYY-MM-DDTHH:MM:SS is 19 characters.
  if (text.size() < 20) return false;
  const auto year = field(text, 0, 4);
  const auto month = field(text, 5, 2);
  const auto day = field(text, 8, 2);
  const auto hour = field(text, 11, 2);
  const auto minute = field(text, 14, 2);
  const auto second = field(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return false;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return false;
  if (*hour > 23 || *minute > 59 || *second > 60) return false;

  std::size_t at = 19;
  // Index 19 exists because at least 20 characters were required. A fraction may have any number
  // of digits but needs one: "12:00:00.Z" fails.
  if (text[at] == '.') {
    const auto digits_start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits_start) return false;
  }
  if (at == text.size()) return false;  // the offset is required
  const auto rest = text.substr(at);
  if (rest == "Z" || rest == "z") return true;
  // A numeric offset is exactly six characters, as in "+01:00", so trailing text fails here.
  if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') return false;
  const auto offset_hour = field(rest, 1, 2);
  const auto offset_minute = field(rest, 4, 2);
  return offset_hour && offset_minute && *offset_hour <= 23 && *offset_minute <= 59;
}

}  // namespace tallyhold::update
