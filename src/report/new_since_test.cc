/*
 * Checks --new-since from the option's text to the records kept: ParseNewSince reads the value,
 * NewSinceLimit turns it into a moment, and RecordsUploadedSince cuts an area's records there. The
 * clock is a constant and the time zone is set by each test that reads dates, so the host's own
 * settings do not alter the results.
 */
#include "report/new_since.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/record_builder.h"
#include "support/scoped_time_zone.h"

namespace kordelan {
namespace {

constexpr time_t kNow = 1798891200;  // 2027-01-02 12:00:00 UTC

// Length picks the form: ten bytes are read as a date, one to five as days, so "20270101" with its
// eight is neither. 1900 is divisible by 100 but not by 400, hence no February 29.
TEST(NewSince, ValueIsDaysOrADayThatExists) {
  struct {
    const char* value;
    std::optional<int64_t> limit;  // in UTC at kNow; none: refused
  } cases[] = {
      {"0", kNow},
      {"1", kNow - 86400},
      {"007", kNow - 7 * 86400},
      {"99999", kNow - int64_t{99999} * 86400},
      {"2027-01-01", 1798761600},
      {"2024-02-29", 1709164800},
      {"1969-12-31", -86400},
      {"0001-01-01", -62135596800},
      {"100000", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5", std::nullopt},
      {"1 ", std::nullopt},
      {"2027-1-01", std::nullopt},
      {"2027/01/01", std::nullopt},
      {"2027-13-01", std::nullopt},
      {"2027-00-10", std::nullopt},
      {"2027-04-31", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"2027-01-01T", std::nullopt},
      {"20270101", std::nullopt},
  };
  // The date rows need this, as their midnight is local; the day rows count back from kNow alone.
  ScopedTimeZone utc("UTC0");
  for (const auto& c : cases) {
    std::optional<NewSince> since = ParseNewSince(c.value);
    EXPECT_EQ(since.has_value(), c.limit.has_value()) << c.value;
    // A wrong refusal or acceptance is already reported above; here it only keeps an empty value
    // from being read.
    if (!since || !c.limit) continue;
    EXPECT_EQ(NewSinceLimit(*since, kNow), c.limit) << c.value;
  }
}

// The same zone is 5 hours behind UTC in January and 4 in July, so the offset must come from the
// day asked for, not from the clock's.
TEST(NewSince, DayBeginsAtLocalMidnight) {
  struct {
    const char* zone;
    const char* value;
    int64_t limit;
  } cases[] = {
      {"UTC0", "2027-01-02", 1798848000},
      {"EST5EDT,M3.2.0,M11.1.0", "2027-01-02", 1798848000 + 5 * 3600},
      {"EST5EDT,M3.2.0,M11.1.0", "2027-07-04", 1814659200 + 4 * 3600},
      {"JST-9", "2027-01-02", 1798848000 - 9 * 3600},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.zone);
    std::optional<NewSince> since = ParseNewSince(c.value);
    ASSERT_TRUE(since) << c.zone << " " << c.value;
    EXPECT_EQ(NewSinceLimit(*since, kNow), c.limit) << c.zone << " " << c.value;
  }
}

// The upload time of -5 must count as before 1970: read as unsigned it would be 4294967291 and
// pass the limit. The flags follow their records by index, so entries 1 and 3 of `found` remain,
// giving false, true.
TEST(NewSince, RecordsAtTheLimitAreKeptAndEarlierOnesLeftOut) {
  const int32_t limit = 1798761600;
  const std::vector<FileRecord> records = {
      BuildFileRecord({"EARLY   .ZIP", "", "", "", 0, limit - 1, 0}),
      BuildFileRecord({"EDGE    .ZIP", "", "", "", 0, limit, 0}),
      BuildFileRecord({"OLD     .ZIP", "", "", "", 0, -5, 0}),
      BuildFileRecord({"LATE    .ZIP", "", "", "", 0, 2147483647, 0}),
  };
  const std::vector<bool> found = {true, false, true, true};
  RecordsShown shown = RecordsUploadedSince(records, &found, limit);
  ASSERT_EQ(shown.records.size(), 2u);
  EXPECT_EQ(FileName(shown.records[0]), "EDGE    .ZIP");
  EXPECT_EQ(FileName(shown.records[1]), "LATE    .ZIP");
  EXPECT_EQ(shown.found, (std::vector<bool>{false, true}));
  EXPECT_TRUE(RecordsUploadedSince(records, nullptr, limit).found.empty());
  // A limit before any 32-bit time keeps every record, negative times too.
  EXPECT_EQ(RecordsUploadedSince(records, nullptr, -62135596800).records.size(), 4u);
}

}  // namespace
}  // namespace kordelan
