/*
 * Holds the text listing's line builders to exact strings, so a shift of one column fails. Tables
 * of cases go through TitleLine, FileColumns and ShownDate, and the last test expects a raised
 * condition in place of a line.
 */
#include "report/listing_report.h"

#include <gtest/gtest.h>

#include "hostfs/conditions.h"
#include "support/condition_of.h"
#include "support/record_builder.h"

namespace kordelan {
namespace {

FileRecord Record(const std::string& name, int32_t size, const std::string& date,
                  int16_t downloads) {
  // The 0 is the upload time, which no column shows; the size goes last here although it is the
  // second column shown.
  return BuildFileRecord({name, "", date, "", downloads, 0, size});
}

TEST(ListingLinesTest, TitleLineIsFiftyFiveBytes) {
  struct {
    std::string title;
    int count;
    std::string expected;
  } cases[] = {
      {"General Uploads", 12, "General Uploads" + std::string(30, ' ') + "Files:  12"},
      {std::string(40, 'T'), 5, std::string(40, 'T') + "     Files:   5"},
      {"", 910, std::string(45, ' ') + "Files: 910"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TitleLine(c.title, c.count), c.expected) << c.title;
    EXPECT_EQ(TitleLine(c.title, c.count).size(), 55u) << c.title;
  }
}

TEST(ListingLinesTest, ColumnTitlesStandAtFixedColumns) {
  EXPECT_EQ(ColumnTitleLine(),
            " [Filename]    [Size]   [Date]  [DL] [Uploaded By]" + std::string(28, ' '));
}

// The widths are 13, 8, 10 and 5 plus a closing blank, 37 bytes in all. A count of 32767 fills its
// five columns and so touches the date.
TEST(ListingLinesTest, FileColumnsAreBlankFilledToTheirWidths) {
  struct {
    FileRecord record;
    std::string expected;
  } cases[] = {
      {Record("EXAMPLE .ZIP", 512, "03/15/93", 7), "EXAMPLE .ZIP      512  03/15/93    7 "},
      {Record("", 0, "", 0), std::string(13, ' ') + "       0" + std::string(10, ' ') + "    0 "},
      {Record("A", -1, "9303/15/", -1), "A" + std::string(12, ' ') + "      -1  03/15/93   -1 "},
      {Record("B", 12345678, "1/", 32767), "B" + std::string(12, ' ') + "12345678      1/1/32767 "},
      // Too long for their columns: shown whole, the line grows.
      {Record("C", 123456789, "", -32768),
       "C" + std::string(12, ' ') + "123456789" + std::string(10, ' ') + "-32768 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileColumns(c.record), c.expected) << c.expected;
  }
}

// In "9303/15/" the last six bytes, "03/15/", go before the first two, "93". In a shorter text the
// two parts overlap, so "1/" appears twice.
TEST(ListingLinesTest, DatesEndingInSlashAreRotated) {
  struct {
    std::string date;
    std::string expected;
  } cases[] = {
      {"9303/15/", "03/15/93"}, {"03/15/93", "03/15/93"}, {"", ""}, {"1/", "1/1/"}, {"/", "//"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownDate(c.date), c.expected) << c.date;
}

TEST(ListingLinesTest, NameWithoutNulEndsTheRun) {
  FileRecord r;
  // Leaves no NUL in the whole record, so the name has no end within its field.
  r.fill('X');
  EXPECT_EQ(ConditionOf([&] { FileColumns(r); }), kIllegalFunctionCall)
      << "a name without NUL was shown";
}

}  // namespace
}  // namespace kordelan
