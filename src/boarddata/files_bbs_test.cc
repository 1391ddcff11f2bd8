// Tests of reading a FILES.BBS: the file lines of hand-written lists and of
// the program's own writer, continuation lines, comments, and the lookup
// that ignores case.
#include "boarddata/files_bbs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boarddata/description_text.h"

namespace kordelan {
namespace {

// Holds what a parsed entry should equal, field by field. The first test builds a FilesBbs from
// each case's bytes and compares its entries with a list of these in file order; the second builds
// one list and looks names up in it, checking the description or a null result.
struct Expected {
  std::string name;
  std::string description;
  std::string extended;
};

// A leading size and date are dropped only together and only when whole: "1234 files of stuff"
// keeps its number, and "12 03/15/93x joined" stays as it is because no blank follows the date.
TEST(FilesBbs, ReadsEachFileWithItsDescriptionAndContinuationLines) {
  // Puts the "|" in column 32 and the text from column 33, as the writer does.
  const std::string continued(31, ' ');
  // Must be longer than kDescriptionLength, or the case using it would pass without any cut being
  // made.
  const std::string long_text(70, 'd');
  const struct {
    const char* name;
    // A literal is split after a \x escape when a hex digit follows: "\xe1e" would be read as one
    // escape.
    std::string bytes;
    std::vector<Expected> entries;
  } cases[] = {
      {"the program's own writer",
       "\r\n; General Uploads\r\n"
       "README.TXT        1234 03/15/93 A readme file\r\n" +
           continued + "|second line\r\n" + continued + "|  indented third\r\n" +
           "ZMODEM.ZIP  1234567890 01/02/27 Transfer protocol\r\n"
           "\r\n; Utilities\r\n"
           "A.           0 12/31/99 \r\n",
       {{"README.TXT", "A readme file", "second line\n  indented third\n"},
        {"ZMODEM.ZIP", "Transfer protocol", ""},
        {"A.", "", ""}}},
      {"hand-written continuation lines",
       "FOO.ZIP  A foo program\r\n bar line\r\n|pipe line\r\n  | spaced pipe\r\n\tafter a tab\r\n",
       {{"FOO.ZIP", "A foo program", "bar line\npipe line\n spaced pipe\nafter a tab\n"}}},
      {"a size without a date, a date without a size",
       "ONE.ZIP 1234 files of stuff\r\nTWO.ZIP 03/15/93 dated\r\nTHREE.ZIP 12 3/15/93 odd\r\n"
       "FOUR.ZIP 12 03/15/93x joined\r\nFIVE.ZIP 12x03/15/93 joined\r\n",
       {{"ONE.ZIP", "1234 files of stuff", ""},
        {"TWO.ZIP", "03/15/93 dated", ""},
        {"THREE.ZIP", "12 3/15/93 odd", ""},
        {"FOUR.ZIP", "12 03/15/93x joined", ""},
        {"FIVE.ZIP", "12x03/15/93 joined", ""}}},
      {"a size and date without a description",
       "FOO.ZIP   1234 03/15/93\r\nBAR\r\n",
       {{"FOO.ZIP", "", ""}, {"BAR", "", ""}}},
      {"comments and empty lines end a file's lines",
       "FOO.ZIP first\r\n; comment\r\n lost continuation\r\n=====\r\n.DOT line\r\n"
       "BAR.ZIP second\r\n\r\n also lost\r\n",
       {{"FOO.ZIP", "first", ""}, {"BAR.ZIP", "second", ""}}},
      {"a file listed twice keeps its first entry",
       "FOO.ZIP first\r\n one\r\nfoo.zip second\r\n two\r\n",
       {{"FOO.ZIP", "first", "one\n"}}},
      {"LF and CR line ends, Ctrl-Z ends the text",
       "A.ZIP " + long_text + "\nB.ZIP b\r c line\r\n\x1a\r\nC.ZIP gone\r\n",
       {{"A.ZIP", long_text.substr(0, kDescriptionLength), ""}, {"B.ZIP", "b", "c line\n"}}},
      {"code page 437 bytes are kept",
       "\x8e\x99.ZIP Gr\x81\xe1"
       "e \xb3 box\r\n",
       {{"\x8e\x99.ZIP",
         "Gr\x81\xe1"
         "e \xb3 box",
         ""}}},
  };
  for (const auto& c : cases) {
    FilesBbs list(c.bytes);
    // Stops the test on a mismatch, since the loop below indexes the parsed entries by the
    // expected count.
    ASSERT_EQ(list.entries().size(), c.entries.size()) << c.name;
    for (size_t n = 0; n < c.entries.size(); ++n) {
      EXPECT_EQ(list.entries()[n].name, c.entries[n].name) << c.name << " #" << n;
      EXPECT_EQ(list.entries()[n].description, c.entries[n].description) << c.name << " #" << n;
      // Blanks after a "|" are kept and those before it are not: "  | spaced pipe" gives " spaced
      // pipe\n", while the unmarked " bar line" gives "bar line\n".
      EXPECT_EQ(list.entries()[n].extended, c.entries[n].extended) << c.name << " #" << n;
    }
  }
}

// Only ASCII letters fold, so "\x84.ZIP" misses "\x8e.ZIP"; a missing extension or a trailing
// blank in the name is a miss too.
TEST(FilesBbs, FindsAFileWithoutRegardToCase) {
  FilesBbs list("README.TXT  the readme\r\nmixed.Zip  mixed\r\n\x8e.ZIP umlaut\r\n");
  const struct {
    const char* name;
    const char* description;  // null: not found
  } cases[] = {
      {"README.TXT", "the readme"}, {"readme.txt", "the readme"}, {"MIXED.ZIP", "mixed"},
      {"\x8e.zip", "umlaut"},       {"\x84.ZIP", nullptr},        {"README", nullptr},
      {"README.TXT ", nullptr},
  };
  for (const auto& c : cases) {
    const FilesBbsEntry* entry = list.Find(c.name);
    if (c.description == nullptr) {
      EXPECT_EQ(entry, nullptr) << c.name;
    } else {
      // Ends the test on null, before the entry is dereferenced.
      ASSERT_NE(entry, nullptr) << c.name;
      EXPECT_EQ(entry->description, c.description) << c.name;
    }
  }
}

}  // namespace
}  // namespace kordelan
