/*
 * Checks the closing summary's whole line, line end included, against fixed tallies and times. One
 * tally is reused with a table of times around the rounding edges, then changed to cover grouping
 * of added, removed and skipped counts.
 */
#include "run/closing_summary.h"

#include <gtest/gtest.h>

namespace kordelan {
namespace {

TEST(ClosingSummaryLine, GroupsEachCountByThreesAndGivesTheTimeToATenth) {
  AreaTally tally;
  tally.done = 928;
  tally.records = 844480;
  tally.moved = 412003;
  tally.resized = 1204;
  // Each time sits on or beside an edge: the pair around 50,000,000 ns fixes where rounding turns
  // up.
  struct {
    const char* name;
    int64_t elapsed_ns;
    std::string time;
  } cases[] = {
      {"no time", 0, "0.0"},
      {"just under a twentieth", 49'999'999, "0.0"},
      {"a twentieth rounds up", 50'000'000, "0.1"},
      {"two seconds and a bit", 2'149'999'999, "2.1"},
      {"a clock that went back", -5'000'000'000, "0.0"},
      {"over a thousand seconds", 1'234'567'800'000'000, "1,234,567.8"},
  };
  // The case's name is printed on failure to tell which time broke.
  for (const auto& c : cases) {
    EXPECT_EQ(ClosingSummaryLine(tally, c.elapsed_ns),
              "Areas: 928 done, 0 skipped. Records: 844,480; moved 412,003; sizes changed 1,204; "
              "added 0; removed 0. " +
                  c.time + " s.\r\n")
        << c.name;
  }
  tally.added = 1000;
  tally.removed = -1234567;  // grouped after its sign
  tally.skipped = 7;
  EXPECT_EQ(ClosingSummaryLine(tally, 0),
            "Areas: 928 done, 7 skipped. Records: 844,480; moved 412,003; sizes changed 1,204; "
            "added 1,000; removed -1,234,567. 0.0 s.\r\n");
}

}  // namespace
}  // namespace kordelan
