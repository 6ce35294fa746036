/*
 * Checks is_rfc3339_date_time with two lists, one of texts it must accept and one it must refuse.
 * The refused texts mostly differ from a valid one in a single field, so a failure points at the
 * rule that broke.
 */
#include "update/rfc3339.h"

#include <gtest/gtest.h>

namespace tallyhold::update {
namespace {

TEST(Rfc3339, AcceptsDateTimesWithAnOffset) {
  // T and Z may be lower case, the fraction may be long, and an offset may reach 23:59 either way.
  for (const char* text : {
           "2026-03-01T12:00:00Z",
           "2026-03-01t12:00:00z",
           "2026-03-01T12:00:00.123456789Z",
           "2026-03-01T12:00:00+01:00",
           "2026-03-01T23:59:59-23:59",
           "2024-02-29T00:00:00Z",  // leap year
           "2000-02-29T00:00:00Z",  // divisible by 400
           "2016-12-31T23:59:60Z",  // leap second
           "0001-01-01T00:00:00Z",
       }) {
    EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
  }
}

TEST(Rfc3339, RefusesAnythingElse) {
  // The values just past each limit are here: month 13, hour 24, minute 60, second 61, offset hour
  // 24. The last text starts with a full-width digit, which must not count as one.
  for (const char* text : {
           "",
           "2026-03-01",
           "2026-03-01T12:00:00",  // no offset
           "2026-03-01 12:00:00Z",
           "2026-03-01T12:00Z",
           "2026-3-01T12:00:00Z",
           "2026-13-01T12:00:00Z",
           "2026-00-01T12:00:00Z",
           "2026-02-29T12:00:00Z",  // not a leap year
           "1900-02-29T12:00:00Z",  // divisible by 100, not by 400
           "2026-04-31T12:00:00Z",
           "2026-03-00T12:00:00Z",
           "2026-03-01T24:00:00Z",
           "2026-03-01T12:60:00Z",
           "2026-03-01T12:00:61Z",
           "2026-03-01T12:00:00.Z",
           "2026-03-01T12:00:00+1:00",
           "2026-03-01T12:00:00+0100",
           "2026-03-01T12:00:00+24:00",
           "2026-03-01T12:00:00+01:60",
           "2026-03-01T12:00:00Z ",
           "2026-03-01T12:00:00ZZ",
           "Sun, 01 Mar 2026 12:00:00 GMT",
           "２026-03-01T12:00:00Z",
       }) {
    EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
  }
}

}  // namespace
}  // namespace tallyhold::update
