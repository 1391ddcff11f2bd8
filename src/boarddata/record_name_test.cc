// Tests of record names made from host names, the names that have none,
// and the board's own spelling of a record name.
#include "boarddata/record_name.h"

#include <string>

#include <gtest/gtest.h>

namespace kordelan {
namespace {

// A base of full width gets no padding, and a shorter one is filled to 8: "1-2_3!~" has 7 bytes,
// so one blank precedes the dot.
TEST(RecordName, AlignsAnEightThreeNameInCapitals) {
  const struct {
    std::string host;
    std::string aligned;
  } cases[] = {
      {"readme.txt", "README  .TXT"},
      {"README", "README  .   "},
      {"a.b", "A       .B  "},
      {"ABCDEFGH.ZIP", "ABCDEFGH.ZIP"},
      {"x", "X       .   "},
      {"Mixed.Zip", "MIXED   .ZIP"},
      {"\x8e\x84.zip", "\x8e\x84      .ZIP"},  // code page 437 bytes as they are
      {"1-2_3!~.$$$", "1-2_3!~ .$$$"},
  };
  for (const auto& c : cases) {
    RecordName name = AlignedRecordName(c.host);
    EXPECT_EQ(name.aligned, c.aligned) << c.host;
    // An accepted name keeps the default refusal, an empty text and not null, so it can be
    // compared as a string.
    EXPECT_STREQ(name.refusal, "") << c.host;
    EXPECT_EQ(name.aligned.size(), kRecordNameLength) << c.host;
  }
}

// The order of the checks decides which refusal a name with several faults gets: ".." also ends
// with a dot, but the leading dot is tested first.
TEST(RecordName, RefusesANameWithoutAnEightThreeForm) {
  const struct {
    // A std::string keeps the NUL inside the last row's three bytes; a plain C string would end at
    // "a", which is accepted.
    std::string host;
    const char* refusal;
  } cases[] = {
      {"", kNameEmpty},
      {".profile", kNameLeadingDot},
      {"..", kNameLeadingDot},
      {"readme.", kNameTrailingDot},
      {"a.tar.gz", kNameTwoDots},
      {"ABCDEFGHI.ZIP", kNameBaseTooLong},
      {"ABCDEFGHI", kNameBaseTooLong},
      {"a.html", kNameExtensionTooLong},
      {"my file.zip", kNameRefusedByte},
      {"a+b.zip", kNameRefusedByte},
      {"a.z;p", kNameRefusedByte},
      {"what?.zip", kNameRefusedByte},
      {"star*.zip", kNameRefusedByte},
      {"tab\t.zip", kNameRefusedByte},
      {"a\\b.zip", kNameRefusedByte},
      {"a|b", kNameRefusedByte},
      {std::string("a\0b", 3), kNameRefusedByte},
  };
  for (const auto& c : cases) {
    RecordName name = AlignedRecordName(c.host);
    EXPECT_EQ(name.aligned, "") << c.host;
    // Compares the texts, since each source file that includes the header has its own copy of
    // these arrays and their addresses may differ.
    EXPECT_STREQ(name.refusal, c.refusal) << c.host;
  }
}

TEST(RecordName, TheBoardsSpellingIsLowerCaseWithoutPadding) {
  const struct {
    std::string aligned;
    std::string board;
  } cases[] = {
      {"README  .TXT", "readme.txt"},
      {"A       .   ", "a"},
      {"ABCDEFGH.ZIP", "abcdefgh.zip"},
      {"\x8e       .ZIP", "\x8e.zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnalignedRecordName(c.aligned), c.board) << c.aligned;
  // The round trip loses the host's capitals: "Mixed.Zip" becomes "MIXED   .ZIP", then
  // "mixed.zip".
  EXPECT_EQ(UnalignedRecordName(AlignedRecordName("Mixed.Zip").aligned), "mixed.zip");
}

}  // namespace
}  // namespace kordelan
