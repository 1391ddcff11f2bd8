// Tests of the description and extended text made from a DIZ: the line
// taken, its box bytes, the extended text and its limit, binary DIZ files,
// and the whole way from an archive made by a real archiver.
#include "boarddata/upload_description.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boarddata/description_text.h"
#include "hostfs/archive_member.h"
#include "hostfs/host.h"
#include "support/archive_workshop.h"

namespace kordelan {
namespace {

struct DizCase {
  const char* name;
  std::string diz;
  std::string description;
  std::string extended;
};

// A DIZ with empty lines before its first, extended lines, a form feed and
// an end-of-file mark.
const DizCase kPlainDiz = {
    "plain", "\r\n\r\n  COOLPROG v1.0 - A cool program    \r\nLine two\r\n\x0cPage\x1a end\r\n",
    "COOLPROG v1.0 - A cool program", "Line two\n Page  end\n"};
// A first line drawn with box bytes, and code page 437 letters after it.
const DizCase kBoxDiz = {"box-drawing first line",
                         "\xc9\xcd\xbb SUPERDOOR \xb3 v2 \xba\r\nFor \x84\x94 and \x82\r\n",
                         "SUPERDOOR   v2", "For \x84\x94 and \x82\n"};

TEST(UploadDescription, TakesTheFirstLineWithTextAndTheRestAsExtended) {
  const std::string long_line(60, 'x');
  const DizCase cases[] = {
      kPlainDiz,
      kBoxDiz,
      {"a box line without letters gives way to the next, taken as it is",
       "\xc9\xcd\xcd\xbb\r\n\r\n\xba Caf\x82 \xb3 \xba\r\n\xc8\xcd\xbc\r\n",
       "\xba Caf\x82 \xb3 \xba", "\xc8\xcd\xbc\n"},
      // The board's letter test: any byte from 'A' to 'z', '[' and '_' among them.
      {"z is a letter", "\xcdz\xcd\r\nnext", "z", "next\n"},
      {"A is a letter",
       "\xcd"
       "A\xcd\r\nnext",
       "A", "next\n"},
      {"[ is a letter", "[ 1 ]\r\nnext", "[ 1 ]", "next\n"},
      {"@ { and ~ are none", "@{~ 1\r\nName\r\nnext", "Name", "next\n"},
      {"no line with a letter keeps the first", "\xc9\xcd\xbb\r\n12345\r\n", "", "12345\n"},
      {"a line of blanks is no first line", "   \t\r\nTitle\r\nmore", "Title", "more\n"},
      {"LF and CR line ends", "Title\nsecond\rthird\r\n\r\nfifth", "Title",
       "second\nthird\n\nfifth\n"},
      {"cut to 55", long_line + "\r\n", long_line.substr(0, kDescriptionLength), ""},
      {"a description alone", "Only one line", "Only one line", ""},
  };
  for (const DizCase& c : cases) {
    UploadDescription made = DescribeDiz(c.diz);
    EXPECT_EQ(made.outcome, DizOutcome::Described) << c.name;
    EXPECT_EQ(made.description, c.description) << c.name;
    EXPECT_EQ(made.extended, c.extended) << c.name;
  }
}

TEST(UploadDescription, TheExtendedTextStopsAtALineEndWithinItsLimit) {
  const std::string line(150, 'e');  // 151 bytes with its end: 66 lines fit in 9,999
  std::string diz = "Title\r\n";
  for (int n = 0; n < 100; ++n) diz += line + "\r\n";
  std::string expected;
  for (int n = 0; n < 66; ++n) expected += line + "\n";
  EXPECT_EQ(DescribeDiz(diz).extended, expected);

  // A line fits when it and its end do: 9,001 + 998 bytes fill the limit.
  const std::string first(9000, 'a');
  EXPECT_EQ(DescribeDiz("Title\r\n" + first + "\r\n" + std::string(997, 'b') + "\r\nc").extended,
            first + "\n" + std::string(997, 'b') + "\n");
  EXPECT_EQ(DescribeDiz("Title\r\n" + first + "\r\n" + std::string(998, 'b') + "\r\nc").extended,
            first + "\n");

  // A first extended line longer than the limit is cut, with its end.
  const std::string huge(20000, 'h');
  EXPECT_EQ(DescribeDiz("Title\r\n" + huge + "\r\nnext\r\n").extended,
            huge.substr(0, kExtendedTextLimit - 1) + "\n");
}

TEST(UploadDescription, ADizWithoutTextGivesNoDescription) {
  const struct {
    const char* name;
    std::string diz;
    DizOutcome outcome;
  } cases[] = {
      {"empty", "", DizOutcome::NoText},
      {"blank lines", " \r\n\t\r\n\r\n", DizOutcome::NoText},
      {"a NUL byte", std::string("A title long enough\0 for one NUL\r\n", 35), DizOutcome::NotText},
      {"2 control bytes in 10", "Title\x01\x02zzz", DizOutcome::NotText},
      {"1 control byte in 10", "Title\x01zzzz", DizOutcome::Described},
      {"ANSI colour and form feeds are text", "\x1b[1;33mTitle\x1b[0m\r\n\x0c\x0c",
       DizOutcome::Described},
  };
  for (const auto& c : cases) {
    UploadDescription made = DescribeDiz(c.diz);
    EXPECT_EQ(made.outcome, c.outcome) << c.name;
    if (c.outcome == DizOutcome::Described) continue;
    EXPECT_EQ(made.description, "") << c.name;
    EXPECT_EQ(made.extended, "") << c.name;
    EXPECT_STREQ(made.reason, c.outcome == DizOutcome::NoText ? kDizHoldsNoText : kDizNotText)
        << c.name;
  }
}

// The description of each archive's DIZ, read from archives the archivers made.
TEST(UploadDescription, ComesFromTheDizOfARealArchive) {
  const struct {
    const char* name;
    const char* tool;
    std::string command;
  } archivers[] = {
      {"zip", "zip", "zip -q U.zip FILE_ID.DIZ PROG.EXE && mv U.zip UPLOAD"},
      {"7z", "7z", "7z a -bd -t7z U.7z FILE_ID.DIZ PROG.EXE && mv U.7z UPLOAD"},
      {"tar", "tar", "tar cf UPLOAD PROG.EXE FILE_ID.DIZ"},
      {"tar.gz", "gzip", "tar czf UPLOAD PROG.EXE FILE_ID.DIZ"},
  };
  for (const auto& archiver : archivers) {
    if (!ToolInstalled(archiver.tool)) {
      std::cout << "[  SKIPPED ] " << archiver.name << ": the archiver " << archiver.tool
                << " is not installed\n";
      continue;
    }
    for (const DizCase& diz : {kPlainDiz, kBoxDiz}) {
      ArchiveWorkshop workshop;
      workshop.Write("FILE_ID.DIZ", diz.diz);
      workshop.Write("PROG.EXE", std::string(5000, '\x90'));
      ASSERT_TRUE(workshop.Run(archiver.command)) << archiver.name;
      int fd = ::open(workshop.Path("UPLOAD").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ArchiveMember member =
          ReadArchiveMember(RealHost(), fd, {"FILE_ID.DIZ", "DESC.SDI"}, kDescriptionMemberLimit);
      ::close(fd);
      ASSERT_EQ(member.outcome, MemberOutcome::Found) << archiver.name << " " << diz.name;
      UploadDescription made = DescribeDiz(member.bytes);
      EXPECT_EQ(made.description, diz.description) << archiver.name << " " << diz.name;
      EXPECT_EQ(made.extended, diz.extended) << archiver.name << " " << diz.name;
    }
  }
}

TEST(DescriptionText, SplitsLinesAtEachKindOfEnd) {
  const struct {
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\r\r\n\n", {"", "", ""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace kordelan
