// End-to-end tests of the report's formats (--format): the UTF-8 text byte
// for byte, the JSON document read back field by field against the records,
// an HTML or JSON document whole at every end of the run, the text report
// unchanged without --format or with cp437, and the refusals.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "expected_output.h"
#include "json_reader.h"

namespace kordelan::testing {
namespace {

constexpr RecordFill kFill = {0x91, 0x23};
// Begins with a line break because the refusal messages it follows end without one, at their
// exclamation mark.
const std::string kHint = "\r\nType 'kordelan --help' for a list of the options.\r\n";

// Appends whole strings, because std::string(count, char) can repeat a single byte only and a rule
// character takes three bytes in UTF-8. A count of zero or less gives an empty string.
std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Holds 78 characters but 235 bytes: 78 times the three bytes of U+2550, then one LF. This is
// built during static initialization, in order of definition, so it may use Repeated but no
// constant defined further down.
const std::string kDoubleRuleUtf8 = Repeated("\u2550", 78) + "\n";
const std::string kSingleRuleUtf8 = Repeated("\u2500", 78) + "\n";
const std::string kColumnTitlesUtf8 =
    " [Filename]    [Size]   [Date]  [DL] [Uploaded By]                            \n";

// Compares the whole file, so padding, line ends and character conversion are all pinned. Padding
// counts characters and not bytes: the first title has 8 characters and 37 spaces, "Second" has 6
// and 39, and both put "Files:" at column 45, although the first title takes 15 bytes in UTF-8.
TEST(ReportFormats, Utf8IsTheTextReportInUtf8WithLfLineEnds) {
  const std::string done = "Sorting... Updating sizes... Writing report... Done.\r\n";
  const std::string areas = kStart + "Reading CAFE.DIR... " + done + "Reading TWO.DIR... " + done;
  struct {
    // Both rows must give the same report file; they differ in the console text alone. The value
    // of --format is taken in either case, as utf8 and UTF8 show. The two missing files in the
    // second row are those of ETUDE and A.ZIP.
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
    int exit_code;
  } cases[] = {
      {"a usual run", {"--format=utf8", "/R=REPORT.TXT"}, areas, 0},
      {"with --keep-going",
       {"--format=UTF8", "--report=REPORT.TXT", "--keep-going"},
       areas + "Areas done: 2, skipped: 0. Records whose file was missing: 2.\r\n",
       0},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // The strings are CP437 bytes: 0x82 is é, 0x8E is Ä, 0xE1 is ß and 0xFE is a black square.
    // ETUDE carries two more traps. Its date 9303/15/ must be printed as 03/15/93, and its
    // uploader ends in a CR, which stays in the text, so that line ends in CR LF while the
    // report's own line end is LF alone.
    board.WriteBoard(
        {{"Caf\x82 \xB0\xB1\xB2", "CAFE"}, {"Second", "TWO"}},
        {{"CAFE", Records({{"ETUDE   .TXT", "", "9303/15/", "\x82SYS\x01OP\r", -7, 0, 100},
                           {"ZED     .TXT", "", "03/15/93", "\x8E SA #1", 3, 0, 1}},
                          kFill)},
         {"TWO", Records({{"A       .ZIP", "", "01/02/93", "\xE1\xFE", -1, 0, 9}}, kFill)}});
    // Matches the stored name ZED     .TXT despite its case and its padding, so the size printed
    // turns from the stored 1 into 5. The other two records have no file and keep 100 and 9.
    board.WriteFile("zed.txt", "12345");

    RunResult run = board.Run(c.arguments);

    EXPECT_EQ(WithSummaryTimeZero(run.console), c.console + ClosingSummary(2, 0, 3, 0, 1))
        << c.name;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(board.ReadFile("REPORT.TXT"),
              kDoubleRuleUtf8 + "Caf\u00E9 \u2591\u2592\u2593" + std::string(37, ' ') +
                  "Files:   2\n" + kSingleRuleUtf8 + kColumnTitlesUtf8 + kSingleRuleUtf8 +
                  "ETUDE   .TXT      100  03/15/93   -7 \u00E9SYS\x01OP\r\n"
                  "ZED     .TXT        5  03/15/93    3 \u00C4 SA #1\n" +
                  kDoubleRuleUtf8 + "Second" + std::string(39, ' ') + "Files:   1\n" +
                  kSingleRuleUtf8 + kColumnTitlesUtf8 + kSingleRuleUtf8 +
                  "A       .ZIP        9  01/02/93   -1 \u00DF\u25A0\n")
        << c.name;
  }
}

// The expected block keeps 0x82 and 0x8E as single bytes, so a conversion that crept into the
// default path would show here. No zed.txt is written, hence the stored size 1 stays.
TEST(ReportFormats, TextReportIsUnchangedWithoutAFormatOrWithCp437) {
  const std::string expected =
      ReportBlock("Caf\x82", {"ZED     .TXT        1  03/15/93    3 \x8E SA #1"});
  struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* report;
  } cases[] = {
      {"/R= alone", {"/R=REPORT.TXT"}, "REPORT.TXT"},
      {"/R= with cp437", {"/R=REPORT.TXT", "--format=cp437"}, "REPORT.TXT"},
      {"--report with CP437", {"--format=CP437", "--report=out.txt"}, "out.txt"},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard(
        {{"Caf\x82", "A"}},
        {{"A", Records({{"ZED     .TXT", "", "03/15/93", "\x8E SA #1", 3, 0, 1}}, kFill)}});
    RunResult run = board.Run(c.arguments);
    // Works for these rows only because the one with a single argument is the one without a --
    // option, and that run prints no closing summary. A new row with two slash options would need
    // another test than the argument count.
    const bool long_face = c.arguments.size() > 1;
    EXPECT_EQ(WithSummaryTimeZero(run.console),
              kStart + "Reading A.DIR... Sorting... Updating sizes... Writing report... Done.\r\n" +
                  (long_face ? ClosingSummary(1, 0, 1, 0, 0) : ""))
        << c.name;
    EXPECT_EQ(board.ReadFile(c.report), expected) << c.name;
  }
}

// The document read back, or a failure that says why it is no JSON.
JsonValue ReadDocument(const std::string& text, const std::string& name) {
  std::string error;
  // A parse failure is reported below but does not end the test, so the function still has to
  // return something. The default JsonValue spares callers an empty optional, and they check the
  // kind or the contents before relying on them.
  std::optional<JsonValue> value = ReadJson(text, &error);
  EXPECT_TRUE(value.has_value()) << name << ": " << error << "\n" << text;
  return value.value_or(JsonValue{});
}

// The names of an object's members in order.
std::vector<std::string> MemberNames(const JsonValue& object) {
  std::vector<std::string> names;
  for (const auto& member : object.members) names.push_back(member.first);
  return names;
}

// A file of the JSON listing as the test expects it.
struct ExpectedFile {
  // The rows fill this struct by position, so the order of the fields matters: swapping two
  // strings or two numbers here would still compile and compare the wrong members.
  std::string name, description, upload_date, uploader;
  int64_t downloads, upload_time;
  std::string upload_time_utc;
  int64_t size;
  // Three states are needed: true and false say that the disk was looked at, while null says that
  // it was not, as in a run with /NOSIZE.
  std::optional<bool> found;  // none: null
};

// Checks the member names and their order first. That assertion also guards the rest, since the
// lambdas dereference what Find returns without a test. A failed ASSERT leaves this function only;
// the caller goes on to the next file.
void ExpectFile(const JsonValue& file, const ExpectedFile& expected, const std::string& name) {
  const std::vector<std::string> members = {
      "name",        "description",     "upload_date", "uploader", "downloads",
      "upload_time", "upload_time_utc", "size",        "found"};
  ASSERT_EQ(MemberNames(file), members) << name;
  auto text = [&](const char* member, const std::string& value) {
    const JsonValue* field = file.Find(member);
    EXPECT_EQ(field->kind, JsonValue::Kind::String) << name << " " << member;
    EXPECT_EQ(field->text, value) << name << " " << member;
  };
  // Looks at the kind and at integral before the value, so a number written as a string or with a
  // fraction is reported as such and not just as a wrong value.
  auto number = [&](const char* member, int64_t value) {
    const JsonValue* field = file.Find(member);
    EXPECT_EQ(field->kind, JsonValue::Kind::Number) << name << " " << member;
    EXPECT_TRUE(field->integral) << name << " " << member;
    EXPECT_EQ(field->integer, value) << name << " " << member;
  };
  text("name", expected.name);
  text("description", expected.description);
  text("upload_date", expected.upload_date);
  text("uploader", expected.uploader);
  number("downloads", expected.downloads);
  number("upload_time", expected.upload_time);
  text("upload_time_utc", expected.upload_time_utc);
  number("size", expected.size);
  const JsonValue* found = file.Find("found");
  if (expected.found) {
    EXPECT_EQ(found->kind, JsonValue::Kind::Bool) << name;
    EXPECT_EQ(found->boolean, *expected.found) << name;
  } else {
    EXPECT_EQ(found->kind, JsonValue::Kind::Null) << name;
  }
}

TEST(ReportFormats, JsonHoldsEachRecordsFieldsAndWhetherItsFileWasFound) {
  // The numbers sit at the limits of their fields: downloads at 32767 and -32768, upload times at
  // both ends of a signed 32-bit integer. The lowest is written as a subtraction because
  // 2147483648 does not fit a 32-bit int literal. The quotes, the backslash and the CP437 bytes
  // exercise escaping and conversion.
  const std::vector<FileEntry> entries = {
      {"QUOTE   .TXT", "say \"hi\" caf\x82", "03/15/93", "\x8E SA #1", -5, -86400, 1},
      {"BIG     .BIN", "a \\ big one", "9303/16/", "SYSOP", 32767, 2147483647, 0},
      {"GONE    .ZIP", "", "", "", -32768, -2147483647 - 1, 77},
  };
  // QUOTE.TXT has 10 bytes, BIG.BIN 3 GiB (its size is clamped), GONE.ZIP is missing.
  auto quote = [](std::optional<bool> found, int64_t size) {
    // Found and size are parameters because they alone depend on the options of the run. An upload
    // time of -86400 is one day before 1970 began, hence 1969-12-31T00:00:00Z.
    return ExpectedFile{"QUOTE   .TXT", "say \"hi\" caf\u00E9", "03/15/93", "\u00C4 SA #1", -5,
                        -86400,         "1969-12-31T00:00:00Z", size,       found};
  };
  // The date stays 9303/16/ as stored: the JSON listing does not reorder it the way the text
  // report does with such dates.
  auto big = [](std::optional<bool> found, int64_t size) {
    return ExpectedFile{"BIG     .BIN", "a \\ big one",         "9303/16/", "SYSOP", 32767,
                        2147483647,     "2038-01-19T03:14:07Z", size,       found};
  };
  // Takes no size, because a record without a file keeps its stored 77 whether or not sizes are
  // updated.
  auto gone = [](std::optional<bool> found) {
    return ExpectedFile{"GONE    .ZIP",         "", "",   "", -32768, -2147483647 - 1,
                        "1901-12-13T20:45:52Z", 77, found};
  };
  // The largest signed 32-bit value. 3 GiB is 3221225472 bytes, which is more, so the listing must
  // show this limit and not a wrapped negative number.
  const int64_t kClamped = 2147483647;
  // Sorting by name gives BIG, GONE, QUOTE, and load order is QUOTE, BIG, GONE, so the order of
  // the files shows whether the sort took place. With /NOSIZE the stored sizes 0, 77 and 1 come
  // through and found is null. A dry run must still list the sizes it found.
  struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* report;
    std::vector<ExpectedFile> files;
  } cases[] = {
      {"sorted and sized",
       {"--format=json", "--report=listing.json"},
       "listing.json",
       {big(true, kClamped), gone(false), quote(true, 10)}},
      {"with --keep-going",
       {"--format=json", "--report=listing.json", "--keep-going"},
       "listing.json",
       {big(true, kClamped), gone(false), quote(true, 10)}},
      {"a dry run",
       {"--format=json", "--report=listing.json", "--dry-run"},
       "listing.json",
       {big(true, kClamped), gone(false), quote(true, 10)}},
      {"no size update",
       {"--format=Json", "/R=LISTING.JSN", "/NOSIZE"},
       "LISTING.JSN",
       {big(std::nullopt, 0), gone(std::nullopt), quote(std::nullopt, 1)}},
      {"sizes only, in load order",
       {"--format=json", "/R=LISTING.JSN", "/NOSORT"},
       "LISTING.JSN",
       {quote(true, 10), big(true, kClamped), gone(false)}},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"Caf\x82 \"Uploads\"", "UPLOADS"}}, {{"UPLOADS", Records(entries, kFill)}});
    board.WriteFile("quote.txt", "0123456789");
    board.WriteFile("big.bin", "");
    // Truncate lengthens the file without writing data, so the test needs hardly any disk space.
    // It does not create a file, which is why the empty big.bin is written first.
    ASSERT_EQ(::truncate(board.Path("big.bin").c_str(), 3LL << 30), 0) << "a sparse file of 3 GiB";

    RunResult run = board.Run(c.arguments);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    JsonValue document = ReadDocument(board.ReadFile(c.report), c.name);
    ASSERT_EQ(document.kind, JsonValue::Kind::Array) << c.name;
    ASSERT_EQ(document.items.size(), 1u) << c.name;
    const JsonValue& area = document.items[0];
    // Has to be an assertion, because the Find calls after it are dereferenced unchecked.
    ASSERT_EQ(MemberNames(area), (std::vector<std::string>{"title", "dir_name", "files"}))
        << c.name;
    EXPECT_EQ(area.Find("title")->text, "Caf\u00E9 \"Uploads\"") << c.name;
    EXPECT_EQ(area.Find("dir_name")->text, "UPLOADS") << c.name;
    const JsonValue& files = *area.Find("files");
    // Stops the test before the loop could index past the end of a listing that is too short.
    ASSERT_EQ(files.items.size(), c.files.size()) << c.name;
    for (size_t i = 0; i < c.files.size(); ++i) {
      ExpectFile(files.items[i], c.files[i], std::string(c.name) + " file " + std::to_string(i));
    }
  }
}

// The titles of the areas an HTML page or a JSON document holds, after
// checking that it is whole.
std::vector<std::string> DocumentTitles(const std::string& format, const std::string& text,
                                        const std::string& name) {
  std::vector<std::string> titles;
  // Parsing is the whole check for JSON: a document cut short or closed twice is refused by
  // ReadJson. HTML has no such reader here, so its beginning and end are compared as text.
  if (format == "json") {
    JsonValue document = ReadDocument(text, name);
    for (const JsonValue& area : document.items) titles.push_back(area.Find("title")->text);
    return titles;
  }
  const std::string opening = "<!DOCTYPE html>\n";
  const std::string closing = "</body>\n</html>\n";
  EXPECT_EQ(text.substr(0, opening.size()), opening) << name;
  // The size is tested first because the subtraction is unsigned and would wrap on a page shorter
  // than the closing tags.
  EXPECT_TRUE(text.size() >= closing.size() &&
              text.compare(text.size() - closing.size(), closing.size(), closing) == 0)
      << name << ": the page is not closed once at its end\n"
      << text;
  // Searches from the front, so the first closing found must also be the one at the end; an
  // earlier one means that the page was closed and then written to again.
  EXPECT_EQ(text.find(closing), text.size() - closing.size()) << name << ": closed twice";
  const std::string head = "<section>\n<h2>";
  // A title runs from the heading tag to the next span. It is returned as it stands in the page,
  // with no entities decoded, so the areas in these tests have plain titles. Starting the next
  // search at at + 1 keeps the same section from being found twice.
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    size_t start = at + head.size();
    titles.push_back(text.substr(start, text.find("<span", start) - start));
  }
  return titles;
}

// A record whose stored name fills its 13 bytes: no NUL ends it.
FileRecord NameWithoutEnd() {
  FileRecord record = Record("NONAME  .ZIP");
  // Overwrites the padding and the terminator along with the name, so code that looks for a NUL
  // within the field finds none.
  for (size_t i = kFileNameOffset; i < kFileNameOffset + kFileNameWidth; ++i) record[i] = 'N';
  return record;
}

// Each row ends the run at another point: after the last area, in the middle of one, past a
// skipped one, or before the first. The titles show which areas reached the document, so an area
// that failed must leave no half-written section behind.
TEST(ReportFormats, DocumentIsWholeAtEveryEndOfTheRun) {
  const std::string done = "Sorting... Updating sizes... Writing report... Done.\r\n";
  struct {
    const char* name;
    std::vector<std::string> arguments;
    // An empty string makes an empty database file, which is what leads to error 9 in the row with
    // --keep-going. In the last two rows the run stops before it reads any area, so the content
    // does not matter there.
    std::string b_database;  // the bytes of DATA/B.DIR
    std::string console;
    int exit_code;
    std::vector<std::string> titles;
  } cases[] = {
      {"every area done",
       {},
       DatabaseBytes({Record("B       .TXT")}),
       kStart + "Reading A.DIR... " + done + "Reading B.DIR... " + done + "Reading C.DIR... " +
           done + ClosingSummary(3, 0, 3, 0, 0),
       0,
       {"First", "Second", "Third"}},
      {"an unrecoverable error in the second area",
       {},
       DatabaseBytes({NameWithoutEnd(), Record("B       .TXT")}),
       kStart + "Reading A.DIR... " + done + "Reading B.DIR... Sorting... " + Unrecoverable(5),
       1,
       {"First"}},
      {"the second area skipped with --keep-going",
       {"--keep-going"},
       "",
       kStart + "Reading A.DIR... " + done +
           "ERROR #9 (Subscript out of range), DATA\\B.DIR unchanged: area skipped.\r\n"
           "Reading C.DIR... " +
           done + "Areas done: 2, skipped: 1. Records whose file was missing: 2.\r\n" +
           ClosingSummary(2, 1, 2, 0, 0),
       1,
       {"First", "Third"}},
      {"an area that is not in DIRS.DAT",
       {"/F=NOPE"},
       "",
       kStart + "ERROR - Unable to find NOPE.DIR in DIRS.DAT!  Exiting...",
       1,
       {}},
      {"a list file that is not there",
       {"/F=@NOLIST.TXT"},
       "",
       kBanner + "ERROR - Unable to open list file 'NOLIST.TXT'!  Exiting...\r\n",
       2,
       {}},
  };
  for (const char* format : {"json", "html"}) {
    for (const auto& c : cases) {
      const std::string name = std::string(format) + ", " + c.name;
      // A fresh board for each pair of format and row, so LISTING cannot be left over from the run
      // before.
      BoardFixture board;
      board.WriteBoard({{"First", "A"}, {"Second", "B"}, {"Third", "C"}},
                       {{"A", {Record("A       .TXT")}}, {"C", {Record("C       .TXT")}}});
      // WriteBoard lists B in the directory file but is given no records for it, so the database
      // is written here, byte for byte as the row wants it.
      board.WriteFile("DATA/B.DIR", c.b_database);
      std::vector<std::string> arguments = {std::string("--format=") + format, "/R=LISTING"};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

      RunResult run = board.Run(arguments);

      EXPECT_EQ(WithSummaryTimeZero(run.console), c.console) << name;
      EXPECT_EQ(run.exit_code, c.exit_code) << name;
      EXPECT_EQ(DocumentTitles(format, board.ReadFile("LISTING"), name), c.titles) << name;
    }
  }
}

// Pins the exact bytes, where DocumentTitles would accept any spacing. The opening and closing
// brackets are written even though no area came between them.
TEST(ReportFormats, EmptyJsonDocumentIsAnEmptyArray) {
  BoardFixture board;
  board.WriteBoard({{"First", "A"}}, {{"A", {Record("A       .TXT")}}});
  RunResult run = board.Run({"--format=json", "/R=LISTING", "/F=NOPE"});
  EXPECT_EQ(run.exit_code, 1);  // the area was not found
  EXPECT_EQ(board.ReadFile("LISTING"), "[\n\n]\n");
}

TEST(ReportFormats, UnknownFormatOrAFormatWithoutAReportIsRefused) {
  // Names the default format too: cp437 without a report is refused like the others, and it is not
  // passed over because it changes nothing.
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
  } cases[] = {
      {"unknown format",
       {"--format=xml", "/R=REPORT.TXT"},
       "ERROR - Unknown report format 'xml' for --format: cp437, utf8, html, json or filesbbs!" +
           kHint},
      {"format spelt with a dash",
       {"--report=out.txt", "--format=utf-8"},
       "ERROR - Unknown report format 'utf-8' for --format: cp437, utf8, html, json or filesbbs!" +
           kHint},
      {"format without a report",
       {"--format=json"},
       "ERROR - Option '--format' needs a report: give /R=FILE or --report=FILE!" + kHint},
      {"cp437 without a report",
       {"--format=cp437", "/NOSORT"},
       "ERROR - Option '--format' needs a report: give /R=FILE or --report=FILE!" + kHint},
      {"format without a value",
       {"--format=", "/R=REPORT.TXT"},
       "ERROR - Option '--format' needs a value!" + kHint},
      {"format given twice",
       {"--format=json", "--format=html", "/R=REPORT.TXT"},
       "ERROR - Option '--format' is given twice!" + kHint},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // The records are stored out of order, B before A, so a run that went on to sort despite the
    // refusal would change A.DIR and show up in the tree comparison.
    board.WriteBoard({{"First", "A"}}, {{"A", {Record("B       .TXT"), Record("A       .TXT")}}});
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name << ": nothing touched";
  }
}

// The tests above trust ReadJson to reject a broken document, so its strictness is tested by
// itself; a lenient reader would let them pass on bad output.
TEST(JsonReader, RefusesWhatIsNoJson) {
  // The bad UTF-8 row holds a lone 0xE9, which announces a three-byte sequence but is followed by
  // the closing quote. The valid row has the surrogate pair d83d de00, which makes one character,
  // U+1F600, while the last row has half a pair.
  struct {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"an array of each kind", "[1,-2,3.5e1,\"a\\u00e9\\ud83d\\ude00\",true,false,null,{}]", true},
      {"trailing comma", "[1,]", false},
      {"control byte in a string", std::string("[\"a\x01\"]"), false},
      {"bad escape", "[\"\\x\"]", false},
      {"bad UTF-8", "[\"caf\xE9\"]", false},
      {"text after the document", "[] []", false},
      {"leading zero", "[01]", false},
      {"member given twice", "{\"a\":1,\"a\":2}", false},
      {"unclosed array", "[\n", false},
      {"lone surrogate", "[\"\\ud800\"]", false},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ReadJson(c.text, &error).has_value(), c.valid) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace kordelan::testing
