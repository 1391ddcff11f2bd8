/*
 * Compares the records and files that the support builders make, byte for byte, with strings
 * written out here by hand. Where a test passes a fill byte, that byte shows through wherever the
 * builder wrote nothing, so padding and opaque bytes are checked together with the fields. Bytes
 * turns a record into a string for these comparisons and Fill spells the runs of untouched bytes.
 * The later tests join records into whole files and split a chain file into its lines. The tests
 * share no state, so they can run in any order.
 */
#include "support/record_builder.h"

#include <gtest/gtest.h>

namespace kordelan {
namespace {

template <typename Record>
std::string Bytes(const Record& r) {
  // The length is passed because records hold NUL bytes, at which a string made from the pointer
  // alone would end.
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

std::string Fill(size_t count, char fill) { return std::string(count, fill); }

TEST(RecordBuilderTest, FileRecordHoldsEachFieldAtItsOffset) {
  FileFields fields{"EXAMPLE .ZIP", "An example", "03/15/93", "SYSOP #1", 7, 0x01020304, -2};
  // Each literal with a NUL in it is given its length, since std::string would otherwise stop at
  // the NUL. The parts add up to 144 bytes: 72 for name and description, 9 for the date, 46 for
  // the uploader and 17 from there to the end.
  std::string expected = std::string("EXAMPLE .ZIP\0", 13) + std::string("An example\0", 11) +
                         Fill(48, '\xA5') + std::string("03/15/93\0", 9) +
                         std::string("SYSOP #1\0", 9) + Fill(37, '\xA5') + "\xA5" +  // opaque
                         std::string("\x07\x00", 2) +                                // downloads
                         Fill(6, '\xA5') +                                           // opaque
                         "\x04\x03\x02\x01" +                                        // upload time
                         "\xFE\xFF\xFF\xFF";                                         // size
  ASSERT_EQ(expected.size(), kFileRecordSize);
  EXPECT_EQ(Bytes(BuildFileRecord(fields, 0xA5)), expected);
}

TEST(RecordBuilderTest, TextsAreCutToTheirFieldAndEndWithNulWhenThereIsRoom) {
  struct {
    const char* name;
    std::string text;
    std::string field;  // the 13 bytes of the name field, fill 'f'
  } cases[] = {
      {"empty", "", std::string("\0", 1) + Fill(12, 'f')},
      {"short", "AB", std::string("AB\0", 3) + Fill(10, 'f')},
      {"one short of the width", "ABCDEFGH.ZIP", std::string("ABCDEFGH.ZIP\0", 13)},
      {"the width", "ABCDEFGHI.ZIP", "ABCDEFGHI.ZIP"},
      {"longer", "ABCDEFGHI.ZIPX", "ABCDEFGHI.ZIP"},
  };
  for (const auto& c : cases) {
    FileFields fields;
    fields.name = c.text;
    FileRecord r = BuildFileRecord(fields, 'f');
    EXPECT_EQ(Bytes(r).substr(kFileNameOffset, kFileNameWidth), c.field) << c.name;
    // The description is empty, so its first bytes must be a NUL and then the fill; a name that
    // ran past its 13 bytes would overwrite them.
    EXPECT_EQ(Bytes(r).substr(kDescriptionOffset, 2), std::string("\0f", 2)) << c.name;
  }
}

TEST(RecordBuilderTest, NumbersAreLittleEndianAndSigned) {
  struct {
    int16_t downloads;
    int32_t value;
    // 258 is 0x0102 and so is stored as 02 01. The lowest values of both types check the sign bit,
    // which lands in the last byte.
    std::string downloads_bytes;
    std::string value_bytes;
  } cases[] = {
      {0, 0, std::string(2, '\0'), std::string(4, '\0')},
      {-1, -1, "\xFF\xFF", "\xFF\xFF\xFF\xFF"},
      {-32768, -2147483647 - 1, std::string("\x00\x80", 2), std::string("\x00\x00\x00\x80", 4)},
      {258, 0x7F010203, std::string("\x02\x01", 2), "\x03\x02\x01\x7F"},
  };
  for (const auto& c : cases) {
    FileFields fields;
    fields.downloads = c.downloads;
    fields.upload_time = c.value;
    fields.size = c.value;
    std::string r = Bytes(BuildFileRecord(fields));
    EXPECT_EQ(r.substr(kTimesDownloadedOffset, 2), c.downloads_bytes) << c.downloads;
    EXPECT_EQ(r.substr(kUploadTimeOffset, 4), c.value_bytes) << c.value;
    EXPECT_EQ(r.substr(kFileSizeOffset, 4), c.value_bytes) << c.value;
  }
}

TEST(RecordBuilderTest, AreaRecordWritesItsPathOnlyWhenGiven) {
  // The head is 10 + 31 + 6 + 3 = 50 bytes, and with the 91 bytes of `rest` a whole record has
  // 141.
  const std::string head = std::string("Utilities\0", 10) + Fill(31, '\x11') +
                           std::string("utils\0", 6) + Fill(3, '\x11');
  struct {
    const char* name;
    // No path leaves the field at its fill, whereas an empty path writes a NUL as its first byte.
    std::optional<std::string> path;
    std::string rest;  // bytes 50 to 140
  } cases[] = {
      {"no path", std::nullopt, Fill(91, '\x11')},
      {"empty path", "", std::string("\0", 1) + Fill(90, '\x11')},
      {"path", "C:\\FILES\\", std::string("C:\\FILES\\\0", 10) + Fill(81, '\x11')},
      {"path of the whole width", Fill(81, 'p'), Fill(81, 'p') + Fill(10, '\x11')},
      {"longer path", Fill(90, 'p'), Fill(81, 'p') + Fill(10, '\x11')},
  };
  for (const auto& c : cases) {
    AreaRecord r = BuildAreaRecord({"Utilities", "utils", c.path}, 0x11);
    EXPECT_EQ(Bytes(r), head + c.rest) << c.name;
  }
}

TEST(RecordBuilderTest, FilesAreTheirRecordsInOrder) {
  // Different fills make the records differ in their unwritten bytes too, and using `a` twice
  // shows that repeats are kept.
  FileRecord a = BuildFileRecord({"A", "", "", ""}, 1);
  FileRecord b = BuildFileRecord({"B", "", "", ""}, 2);
  EXPECT_EQ(DatabaseFileBytes("HEADER", {a, b, a}), "HEADER" + Bytes(a) + Bytes(b) + Bytes(a));
  EXPECT_EQ(DatabaseFileBytes("HEADER", {}), "HEADER");
  AreaRecord x = BuildAreaRecord({"X", "X"});
  AreaRecord y = BuildAreaRecord({"Y", "Y"}, 9);
  EXPECT_EQ(AreaListFileBytes({y, x}), Bytes(y) + Bytes(x));
  EXPECT_EQ(AreaListFileBytes({}), "");
}

}  // namespace
}  // namespace kordelan

namespace kordelan {
namespace {

TEST(RecordBuilderTest, ChainFileHasTwentyCrLfLinesWithTheDataDirectoryOnLine18) {
  std::string chain = ChainFileBytes("THE SYSOP", "The Sysop", "DATA\\");
  std::vector<std::string> lines;
  // The loop ends only when `start` lands exactly on the end, so a last line without its CR LF
  // fails the ASSERT.
  for (size_t start = 0; start < chain.size();) {
    size_t end = chain.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(chain.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[1], "THE SYSOP");
  EXPECT_EQ(lines[2], "The Sysop");
  EXPECT_EQ(lines[17], "DATA\\");
}

}  // namespace
}  // namespace kordelan
