/*
 * Checks the format table and the UTF-8, JSON and HTML writers on records built in memory. Small
 * converters such as JsonString, IsoTimeUtc and HtmlText are tested by themselves first, then
 * whole area parts are compared with the exact text expected, so a changed blank, key order or
 * line end shows up here. The last test runs one broken record through all three writers.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostfs/conditions.h"
#include "report/listing_format.h"
#include "report/listing_html.h"
#include "report/listing_json.h"
#include "report/listing_utf8.h"
#include "support/condition_of.h"
#include "support/record_builder.h"

namespace kordelan {
namespace {

// U+2550 takes three bytes in UTF-8, so the rule is appended character by character: 78 columns
// make 234 bytes. std::string's count constructor repeats only a single char.
const std::string kDoubleRuleUtf8 = [] {
  std::string rule;
  for (int i = 0; i < 78; ++i) rule += "\u2550";
  return rule;
}();
const std::string kSingleRuleUtf8 = [] {
  std::string rule;
  for (int i = 0; i < 78; ++i) rule += "\u2500";
  return rule;
}();

TEST(ListingFormatTest, FormatsAreFoundByNameInAnyCase) {
  // Names must match whole: "utf-8" with its hyphen and the longer "jsonl" find nothing, and
  // neither does an empty name.
  struct {
    const char* name;
    std::optional<ListingFormat> expected;
  } cases[] = {
      {"cp437", ListingFormat::Cp437}, {"UTF8", ListingFormat::Utf8}, {"Html", ListingFormat::Html},
      {"json", ListingFormat::Json},   {"utf-8", std::nullopt},       {"", std::nullopt},
      {"jsonl", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindListingFormat(c.name), c.expected) << c.name;
  // Callers have to handle this null before using a writer, as the text report is written another
  // way.
  EXPECT_EQ(WriterFor(ListingFormat::Cp437), nullptr);
}

TEST(ListingUtf8Test, BlockIsTheTextReportsLinesInUtf8EndedByLf) {
  // The title is seven code-page-437 bytes but twelve in UTF-8. The 38 blanks expected after it
  // fill 45 columns counted in characters, so padding has to come before conversion.
  AreaRecord area = BuildAreaRecord({"Caf\x82 \xCD\xCD", "CAFE"});
  // The rotated date "9303/15/" is shown with its last six characters first, as 03/15/93. The CR
  // belongs to the stored uploader and is kept, so this line ends in CR LF although the format
  // itself adds only LF.
  std::vector<FileRecord> records = {
      BuildFileRecord({"\x82T\x01     .TXT", "", "9303/15/", "SYSOP\r", -3, 0, 12}),
  };
  std::string expected =
      kDoubleRuleUtf8 + "\n" + "Café ══" + std::string(38, ' ') + "Files:   1\n" + kSingleRuleUtf8 +
      "\n" + " [Filename]    [Size]   [Date]  [DL] [Uploaded By]" + std::string(28, ' ') + "\n" +
      kSingleRuleUtf8 + "\n" + "éT\x01     .TXT       12  03/15/93   -3 SYSOP\r\n";
  EXPECT_EQ(Utf8AreaPart({area, records}), expected);
}

TEST(ListingJsonTest, StringsAreEscapedAsRfc8259Asks) {
  struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain", "ZMODEM.ZIP", "\"ZMODEM.ZIP\""},
      {"quote and backslash", "say \"hi\" C:\\", "\"say \\\"hi\\\" C:\\\\\""},
      {"control bytes", std::string("a\x01\x1F\n\t", 5), "\"a\\u0001\\u001F\\u000A\\u0009\""},
      {"UTF-8 as it is, DEL too", "é\x7F", "\"é\x7F\""},
      {"slash needs no escape", "03/15/93", "\"03/15/93\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.expected) << c.name;
}

TEST(ListingJsonTest, TimesAreIso8601InUtc) {
  // The cases sit on the edges of the calculation: both sides of the epoch, the limits of a 32-bit
  // time, the leap day of 2000, and the last second before that of 2024. -86400 is an exact
  // midnight before 1970, where no borrow from the day may happen.
  struct {
    int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},          {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},  {732150000, "1993-03-14T23:00:00Z"},
      {2147483647, "2038-01-19T03:14:07Z"}, {-2147483648LL, "1901-12-13T20:45:52Z"},
      {-86400, "1969-12-31T00:00:00Z"},     {1709164799, "2024-02-28T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoTimeUtc(c.seconds), c.expected) << c.seconds;
}

TEST(ListingJsonTest, AreaObjectHoldsEveryFieldOfEachRecord) {
  AreaRecord area = BuildAreaRecord({"Up \"loads\"", "UP"});
  std::vector<FileRecord> records = {
      BuildFileRecord({"A       .ZIP", "caf\x82", "03/15/93", "SYSOP", -2, -1, 2147483647}),
      BuildFileRecord({"B       .ZIP", "", "", "", 0, 0, 0}),
  };
  // Both expected objects stop right after "found": so that each case can add its own value. The
  // negative counts and times must appear as plain numbers.
  const std::string first =
      "  {\"name\":\"A       .ZIP\",\"description\":\"café\",\"upload_date\":\"03/15/93\","
      "\"uploader\":\"SYSOP\",\"downloads\":-2,\"upload_time\":-1,"
      "\"upload_time_utc\":\"1969-12-31T23:59:59Z\",\"size\":2147483647,\"found\":";
  const std::string second =
      "  {\"name\":\"B       .ZIP\",\"description\":\"\",\"upload_date\":\"\",\"uploader\":\"\","
      "\"downloads\":0,\"upload_time\":0,\"upload_time_utc\":\"1970-01-01T00:00:00Z\","
      "\"size\":0,\"found\":";
  const std::string head = "{\"title\":\"Up \\\"loads\\\"\",\"dir_name\":\"UP\",\"files\":[\n";
  const std::vector<bool> found = {true, false};
  // Without a lookup "found" is null, which a reader can tell from false, a file that was looked
  // for and not there.
  struct {
    const char* name;
    const std::vector<bool>* found;
    std::string expected;
  } cases[] = {
      {"no lookup", nullptr, head + first + "null},\n" + second + "null}\n]}"},
      {"looked up", &found, head + first + "true},\n" + second + "false}\n]}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonAreaPart({area, records, c.found}), c.expected) << c.name;
  }
}

TEST(ListingJsonTest, DocumentIsAnArrayWhateverTheNumberOfAreas) {
  // With no areas the opening and closing alone must still form a valid, empty array.
  EXPECT_EQ(kJsonWriter.opening({}) + kJsonWriter.closing(), "[\n\n]\n");
  EXPECT_EQ(kJsonWriter.separator(), ",\n");
}

TEST(ListingHtmlTest, TextsAreConvertedAndEscaped) {
  // Each control byte is shown as a caret and the character 0x40 above it, so 0x01 gives ^A and
  // 0x1F gives ^_; DEL is the exception, ^?. The span around it is real markup and must not be
  // escaped along with the text beside it.
  struct {
    const char* name;
    std::string cp437;
    std::string expected;
  } cases[] = {
      {"markup shown as text", "<b>bold</b> & \"q\"",
       "&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;"},
      {"bytes above 0x7F", "\x82\xCD\xFE", "é═■"},
      {"control bytes as ^A, which every font shows", std::string("a\x01\x1F\x7F", 4),
       "a<span class=\"control\">^A</span><span class=\"control\">^_</span>"
       "<span class=\"control\">^?</span>"},
      {"markup beside a control byte", std::string("<\x02&", 3),
       "&lt;<span class=\"control\">^B</span>&amp;"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlText(c.cp437), c.expected) << c.name;
}

// The name keeps its inner blanks, "DOOM    .ZIP", and with no lookup given the row carries no
// missing mark.
TEST(ListingHtmlTest, SectionHasAHeadingAndOneRowPerFile) {
  AreaRecord area = BuildAreaRecord({"Games & \x82", "GAMES"});
  std::vector<FileRecord> records = {
      BuildFileRecord({"DOOM    .ZIP", "<i>id</i>", "9303/15/", "JOHN", 5, 0, 100}),
  };
  EXPECT_EQ(HtmlAreaPart({area, records}),
            "<section>\n<h2>Games &amp; é<span class=\"count\">Files: 1</span></h2>\n"
            "<div class=\"scroll\">\n<table>\n"
            "<thead><tr><th>Filename</th><th>Size</th><th>Date</th><th>DL</th>"
            "<th>Uploaded By</th><th>Description</th></tr></thead>\n<tbody>\n"
            "<tr><td class=\"name\">DOOM    .ZIP</td><td class=\"number\">100</td>"
            "<td class=\"date\">03/15/93</td><td class=\"number\">5</td><td>JOHN</td>"
            "<td>&lt;i&gt;id&lt;/i&gt;</td></tr>\n"
            "</tbody>\n</table>\n</div>\n</section>\n");
}

TEST(ListingHtmlTest, AMissingFileIsMarkedInWordsAndNumbersAreGrouped) {
  AreaRecord area = BuildAreaRecord({"Files", "FILES"});
  std::vector<FileRecord> records = {
      BuildFileRecord({"BIG     .ZIP", "big", "9303/15/", "JOHN", 1234, 0, 1234567}),
      BuildFileRecord({"GONE    .ZIP", "gone", "9303/15/", "JOHN", 7, 0, 999}),
  };
  const std::vector<bool> found = {true, false};
  const std::string part = HtmlAreaPart({area, records, &found});
  // Looks for the start of each row only, so the test holds whatever the later cells say; on
  // failure the whole section is printed. The plain "<tr>" also proves that a found file is not
  // marked.
  EXPECT_NE(part.find("<tr><td class=\"name\">BIG     .ZIP</td><td class=\"number\">1,234,567</td>"
                      "<td class=\"date\">03/15/93</td><td class=\"number\">1,234</td>"),
            std::string::npos)
      << part;
  EXPECT_NE(part.find("<tr class=\"missing\"><td class=\"name\">GONE    .ZIP "
                      "<span class=\"mark\">(missing)</span></td><td class=\"number\">999</td>"),
            std::string::npos)
      << part;
}

TEST(ListingHtmlTest, TheOpeningNamesTheBoardAndTheDay) {
  // The same escaped text goes into both the page's title and its heading. Without a board name
  // the sentence starts with a capital, and without a date " of " goes too.
  struct {
    const char* name;
    ListingTitle title;
    std::string text;
  } cases[] = {
      {"a board and a day", {"Test BBS", "2027-01-02"}, "Test BBS: file listing of 2027-01-02"},
      {"a name with markup",
       {"<Tom & Jerry>", "2027-01-02"},
       "&lt;Tom &amp; Jerry&gt;: file listing of 2027-01-02"},
      {"no name", {"", "2027-01-02"}, "File listing of 2027-01-02"},
      {"nothing", {}, "File listing"},
  };
  for (const auto& c : cases) {
    const std::string opening = kHtmlWriter.opening(c.title);
    EXPECT_NE(opening.find("<title>" + c.text + "</title>"), std::string::npos) << c.name;
    EXPECT_NE(opening.find("<h1>" + c.text + "</h1>"), std::string::npos) << c.name;
  }
}

TEST(ListingFormatTest, RecordWithoutNulEndsTheRunBeforeAnyPart) {
  AreaRecord area = BuildAreaRecord({"A", "A"});
  FileRecord record;
  // No field of this record holds a NUL, while the area is valid, so the failure has to come from
  // the record.
  record.fill('X');
  std::vector<FileRecord> records = {record};
  // Cp437 cannot join this loop, since its null writer would be dereferenced.
  for (ListingFormat format : {ListingFormat::Utf8, ListingFormat::Html, ListingFormat::Json}) {
    EXPECT_EQ(ConditionOf([&] {
                WriterFor(format)->area_part({area, records});
              }),
              kIllegalFunctionCall)
        << static_cast<int>(format);
  }
}

}  // namespace
}  // namespace kordelan
