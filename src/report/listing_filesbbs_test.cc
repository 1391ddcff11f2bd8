/*
 * Checks the FILES.BBS text from the smallest piece up: a record's line, the continuation lines of
 * an extended text, then a whole area part. Records are built in memory and results are compared
 * byte for byte, since the text stays in code page 437 and its columns matter. Later tests cover a
 * field without its NUL and feed a written part back through the FilesBbs reader, so a layout
 * change has to suit the writer and the reader alike.
 */
#include "report/listing_filesbbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boarddata/extended_descriptions.h"
#include "boarddata/files_bbs.h"
#include "hostfs/conditions.h"
#include "support/condition_of.h"
#include "support/record_builder.h"

namespace kordelan {
namespace {

TEST(ListingFilesBbs, FileLineKeepsItsColumns) {
  // The layout is the name in 12 columns, a blank, the size right-aligned in 9, a blank, the date
  // in 8, a blank, then the description. So "ZED.TXT" is followed by ten blanks and 31337, which
  // ends in column 22. A ten-digit size such as 2147483647 is not cut: it pushes the date and
  // description one column right. A missing date still takes its 8 blanks, which keeps the
  // description in column 33.
  struct {
    const char* name;
    FileFields fields;
    std::string line;
  } cases[] = {
      {"a usual record",
       {"ZED     .TXT", "The last file", "03/15/93", "SYSOP", 3, 0, 31337},
       "ZED.TXT          31337 03/15/93 The last file"},
      {"a name that fills its columns",
       {"ABCDEFGH.ZIP", "x", "12/31/99", "", 0, 0, 0},
       "ABCDEFGH.ZIP         0 12/31/99 x"},
      {"no extension",
       {"README  .   ", "Read me", "01/02/93", "", 0, 0, 77},
       "README              77 01/02/93 Read me"},
      {"no dot at all",
       {"MAKEFILE", "", "01/02/93", "", 0, 0, 1},
       "MAKEFILE             1 01/02/93 "},
      {"a date stored rotated",
       {"A       .ZIP", "d", "9303/15/", "", 0, 0, 5},
       "A.ZIP                5 03/15/93 d"},
      {"a short date",
       {"A       .ZIP", "d", "1/2/93", "", 0, 0, 5},
       "A.ZIP                5 1/2/93   d"},
      {"no date", {"A       .ZIP", "d", "", "", 0, 0, 5}, "A.ZIP                5          d"},
      {"the widest size that fits",
       {"A       .ZIP", "d", "01/02/93", "", 0, 0, 999999999},
       "A.ZIP        999999999 01/02/93 d"},
      {"a size too wide, shown whole",
       {"A       .ZIP", "d", "01/02/93", "", 0, 0, 2147483647},
       "A.ZIP        2147483647 01/02/93 d"},
      {"a negative size",
       {"A       .ZIP", "d", "01/02/93", "", 0, 0, -1},
       "A.ZIP               -1 01/02/93 d"},
      {"code page 437 as stored",
       {"\x82T\x01     .TXT", "Caf\x82 \xB0\xB1|", "03/15/93", "", 0, 0, 12},
       "\x82T\x01.TXT             12 03/15/93 Caf\x82 \xB0\xB1|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilesBbsFileLine(BuildFileRecord(c.fields, 0x5A)), c.line) << c.name;
  }
}

TEST(ListingFilesBbs, ContinuationLinesAreOnePerLineOfTheText) {
  // 31 blanks put the "|" in column 32, so the text after it starts in column 33, right under the
  // description of the file line.
  const std::string lead(31, ' ');
  // Only a line feed ends a line, and a last line without one still counts. A CR is dropped
  // wherever it stands, and an empty text gives no lines at all rather than one bare "|". The
  // text's own pipes stay, hence "||09" in the last case.
  struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF lines", "One\r\nTwo\r\n", {lead + "|One", lead + "|Two"}},
      {"LF lines", "One\nTwo\n", {lead + "|One", lead + "|Two"}},
      {"no last line end", "One\nTwo", {lead + "|One", lead + "|Two"}},
      {"an empty line kept", "One\n\nTwo\n", {lead + "|One", lead + "|", lead + "|Two"}},
      {"a stray CR dropped", "O\rne\n", {lead + "|One"}},
      {"empty", "", {}},
      {"pipe codes and CP437", "|09Caf\x82\n", {lead + "||09Caf\x82"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FilesBbsContinuationLines(c.text), c.lines) << c.name;
}

TEST(ListingFilesBbs, AreaPartIsTitleCommentAndFileLinesWithTheirExtendedText) {
  const AreaRecord area = BuildAreaRecord({"Caf\x82 Uploads", "CAFE"});
  const std::vector<FileRecord> records = {
      BuildFileRecord({"ZED     .TXT", "The last file", "03/15/93", "", 0, 0, 5}),
      BuildFileRecord({"ABC     .ZIP", "Archive", "01/02/93", "", 0, 0, 10}),
  };
  ExtendedDescriptions extended;
  ASSERT_TRUE(PutExtendedDescription(&extended, "ZED     .TXT", "Line one\r\nLine two\r\n"));
  // No record bears this name, so its text must not turn up in any part expected below.
  ASSERT_TRUE(PutExtendedDescription(&extended, "NOT     .HER", "Nobody's\n"));
  const std::string lead(31, ' ');
  // The heading starts with an empty line, which sets an area off from whatever stands before it,
  // and the title follows "; ".
  const std::string head = "\r\n; Caf\x82 Uploads\r\n";
  const std::string zed = "ZED.TXT              5 03/15/93 The last file\r\n";
  const std::string abc = "ABC.ZIP             10 01/02/93 Archive\r\n";
  // Without `extended` the same records give their file lines alone.
  EXPECT_EQ(FilesBbsAreaPart({area, records}), head + zed + abc);
  EXPECT_EQ(FilesBbsAreaPart({area, records, nullptr, &extended}),
            head + zed + lead + "|Line one\r\n" + lead + "|Line two\r\n" + abc);
  // An area without files still gives its heading, and none of the extended texts.
  const std::vector<FileRecord> none;
  EXPECT_EQ(FilesBbsAreaPart({area, none, nullptr, &extended}), head);
}

TEST(ListingFilesBbs, FieldWithoutItsEndFailsThePart) {
  FileRecord record = BuildFileRecord({"A       .ZIP", "d", "01/02/93", "", 0, 0, 5});
  // Overwrites the description's whole width, its NUL included, while the other fields stay valid,
  // so only the description can cause the failure.
  for (size_t i = kDescriptionOffset; i < kDescriptionOffset + kDescriptionWidth; ++i) {
    record[i] = 'D';
  }
  const AreaRecord area = BuildAreaRecord({"Area", "A"});
  const std::vector<FileRecord> records = {record};
  EXPECT_EQ(ConditionOf([&] { FilesBbsAreaPart({area, records}); }), kIllegalFunctionCall);
}

// The descriptions the program writes as FILES.BBS are the ones a run that
// adds files takes from it: every description, its extended text, and no
// size or date of the columns in between.
TEST(ListingFilesBbs, TheFilesBbsReaderReadsWhatItWrites) {
  const AreaRecord area = BuildAreaRecord({"Uploads \xB0 new", "UPLOADS"});
  // These records try the reader's parsing: a ten-digit size that shifts the columns, descriptions
  // and extended text that begin with digits, a name without extension, and a line with neither
  // date nor description.
  const std::vector<FileRecord> records = {
      BuildFileRecord({"ZED     .TXT", "The last file", "03/15/93", "SYSOP", 3, 0, 31337}),
      BuildFileRecord({"README  .   ", "Read me \x82 first", "01/02/93", "", 0, 0, 77}),
      BuildFileRecord({"BIG     .ISO", "1999 disk", "12/31/99", "", 0, 0, 2000000000}),
      BuildFileRecord({"NODESC  .ZIP", "", "", "", 0, 0, 1})};
  ExtendedDescriptions extended;
  PutExtendedDescription(&extended, "ZED     .TXT", "Line one\n  indented \xB3 two\n");
  PutExtendedDescription(&extended, "BIG     .ISO", "1 of 2\r\n");
  const FilesBbs read(FilesBbsAreaPart({area, records, nullptr, &extended}));
  // Extended text comes back with LF line ends whichever it was stored with, so "1 of 2\r\n" is
  // expected as "1 of 2\n", while leading blanks survive. Looking up "readme" shows that Find
  // ignores case.
  const struct {
    const char* name;
    const char* description;
    const char* extended;
  } cases[] = {
      {"ZED.TXT", "The last file", "Line one\n  indented \xB3 two\n"},
      {"readme", "Read me \x82 first", ""},
      {"BIG.ISO", "1999 disk", "1 of 2\n"},
      {"NODESC.ZIP", "", ""},
  };
  // Four entries for four records: the title comment and the continuation lines must not be taken
  // for files.
  ASSERT_EQ(read.entries().size(), 4u);
  for (const auto& c : cases) {
    const FilesBbsEntry* entry = read.Find(c.name);
    // Stops the test here when the name is missing, as the next lines dereference the entry.
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->description, c.description) << c.name;
    EXPECT_EQ(entry->extended, c.extended) << c.name;
  }
}

}  // namespace
}  // namespace kordelan
