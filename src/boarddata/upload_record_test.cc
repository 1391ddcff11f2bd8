/*
 * Checks the record built for an added file byte range by byte range, so that a field written at a
 * wrong offset or one byte too long shows up, and then the header's count and newest time. The
 * fixture fixes the time zone first, because the dates in a record are made in local time.
 */
#include "boarddata/upload_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kordelan {
namespace {

class UploadRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    // In a zone ahead of UTC, 1999-12-31 23:59:59 UTC would already be 01/01/00. tzset makes the
    // change take effect, as localtime_r need not look at TZ itself.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

std::string Bytes(const FileRecord& record, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(&record[offset]), width);
}

TEST_F(UploadRecord, HoldsTheFieldsAtTheirPlacesAndZeroElsewhere) {
  UploadFields fields;
  fields.record_name = "README  .TXT";
  // Five characters more than are kept: 55 stay, and the field's last 4 bytes must be 0.
  fields.description = std::string(60, 'd');
  fields.uploader = "A sysop whose name runs far too long for it #1";
  fields.uploaded = 1798891200;  // 2027-01-02 12:00 UTC
  fields.modified = 946684799;   // 1999-12-31 23:59:59 UTC
  fields.size = 123456;
  fields.extended = true;
  const FileRecord record = MakeUploadRecord(fields);
  // The explicit length 13 makes the ending NUL part of the comparison.
  EXPECT_EQ(Bytes(record, kFileNameOffset, kFileNameWidth), std::string("README  .TXT\0", 13));
  EXPECT_EQ(Bytes(record, kDescriptionOffset, kDescriptionWidth),
            std::string(55, 'd') + std::string(4, '\0'));
  EXPECT_EQ(Bytes(record, kUploadDateOffset, kUploadDateWidth), std::string("01/02/27\0", 9));
  EXPECT_EQ(Bytes(record, kUploaderOffset, kBoardUploaderWidth),
            std::string("A sysop whose name runs far too lon") + std::string(2, '\0'));
  EXPECT_EQ(Bytes(record, kActualDateOffset, kActualDateWidth), std::string("12/31/99\0", 9));
  EXPECT_EQ(record[kOpaqueByteOffset], 0);
  EXPECT_EQ(Bytes(record, kTimesDownloadedOffset, 2), std::string(2, '\0'));
  EXPECT_EQ(Bytes(record, kOpaqueBytesOffset, 4), std::string(4, '\0'));  // ownersys, ownerusr
  // The mask 0x0800 is stored low byte first, so 00 comes before 08.
  EXPECT_EQ(Bytes(record, kFileMaskOffset, 2), std::string("\x00\x08", 2));
  EXPECT_EQ(UploadTime(record), 1798891200);
  EXPECT_EQ(FileSize(record), 123456);
  EXPECT_TRUE(HasExtendedDescription(record));
}

TEST_F(UploadRecord, TheHeaderCountsTheRecordsAndItsNewestTimeNeverGoesDown) {
  FileRecord header{};
  std::memcpy(&header[kFileNameOffset], kDatabaseMarker, std::strlen(kDatabaseMarker));
  header[kDescriptionOffset] = 'x';  // bytes the board keeps travel on
  WriteInt32(&header[kDatabaseNewestTimeOffset], 2000);
  WriteInt32(&header[kDatabaseCountOffset], 7);
  FileRecord later = CountedDatabaseHeader(header, 9, 3000);
  EXPECT_EQ(ReadInt32(&later[kDatabaseCountOffset]), 9);
  EXPECT_EQ(ReadInt32(&later[kDatabaseNewestTimeOffset]), 3000);
  // With no newest record the time passed is 0: the count drops from 7 to 5, but the kept 2000
  // stays.
  FileRecord packed = CountedDatabaseHeader(header, 5, 0);
  EXPECT_EQ(ReadInt32(&packed[kDatabaseCountOffset]), 5);
  EXPECT_EQ(ReadInt32(&packed[kDatabaseNewestTimeOffset]), 2000);
  EXPECT_EQ(Bytes(packed, 0, kDescriptionOffset + 1), Bytes(header, 0, kDescriptionOffset + 1));
}

}  // namespace
}  // namespace kordelan
