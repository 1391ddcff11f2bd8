// Layouts of the board's record files: DIRS.DAT's area records and the
// records of a .DIR file database. A record is its raw bytes; fields are
// read and written through the helpers below, so the bytes nobody
// interprets travel with their record unchanged.
#ifndef BOARDDATA_BOARD_RECORDS_H_
#define BOARDDATA_BOARD_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/text.h"

namespace kordelan {

// DIRS.DAT: area records back to back, no header.
constexpr size_t kAreaRecordSize = 141;
constexpr size_t kTitleOffset = 0;
constexpr size_t kTitleWidth = 41;
constexpr size_t kDirNameOffset = 41;
constexpr size_t kDirNameWidth = 9;
constexpr size_t kAreaRestOffset = 50;  // not interpreted
constexpr size_t kAreaRestWidth = 91;
// Within the rest, the board keeps the area's path: text up to its NUL.
constexpr size_t kAreaPathOffset = 50;
constexpr size_t kAreaPathWidth = 81;
static_assert(kTitleOffset + kTitleWidth == kDirNameOffset);
static_assert(kDirNameOffset + kDirNameWidth == kAreaRestOffset);
static_assert(kAreaRestOffset + kAreaRestWidth == kAreaRecordSize);
static_assert(kAreaPathOffset == kAreaRestOffset);
static_assert(kAreaPathOffset + kAreaPathWidth <= kAreaRecordSize);
// Further in the rest, a WWIV board keeps the most records the area takes
// and the area's flags (unsigned 16-bit each).
constexpr size_t kAreaMaxFilesOffset = 135;
constexpr size_t kAreaMaskOffset = 137;
static_assert(kAreaPathOffset + kAreaPathWidth + 4 == kAreaMaxFilesOffset);
static_assert(kAreaMaxFilesOffset + 2 == kAreaMaskOffset);
// The flags of an area whose files are on a CD-ROM, or offline.
constexpr uint16_t kAreaCdRomMask = 0x0040;
constexpr uint16_t kAreaOfflineMask = 0x0080;

// A .DIR file: a header record (never read or written), then file records;
// file record k is record k + kDatabaseHeaderRecords of the file.
constexpr size_t kFileRecordSize = 144;
constexpr int64_t kDatabaseHeaderRecords = 1;
constexpr size_t kFileNameOffset = 0;
constexpr size_t kFileNameWidth = 13;
constexpr size_t kDescriptionOffset = 13;
constexpr size_t kDescriptionWidth = 59;
constexpr size_t kUploadDateOffset = 72;
constexpr size_t kUploadDateWidth = 9;
constexpr size_t kUploaderOffset = 81;
constexpr size_t kUploaderWidth = 46;
constexpr size_t kOpaqueByteOffset = 127;       // not interpreted
constexpr size_t kTimesDownloadedOffset = 128;  // signed 16-bit
constexpr size_t kOpaqueBytesOffset = 130;      // 6 bytes, not interpreted
constexpr size_t kOpaqueBytesWidth = 6;
constexpr size_t kUploadTimeOffset = 136;  // signed 32-bit
constexpr size_t kFileSizeOffset = 140;    // signed 32-bit
static_assert(kFileNameOffset + kFileNameWidth == kDescriptionOffset);
static_assert(kDescriptionOffset + kDescriptionWidth == kUploadDateOffset);
static_assert(kUploadDateOffset + kUploadDateWidth == kUploaderOffset);
static_assert(kUploaderOffset + kUploaderWidth == kOpaqueByteOffset);
static_assert(kOpaqueByteOffset + 1 == kTimesDownloadedOffset);
static_assert(kTimesDownloadedOffset + 2 == kOpaqueBytesOffset);
static_assert(kOpaqueBytesOffset + kOpaqueBytesWidth == kUploadTimeOffset);
static_assert(kUploadTimeOffset + 4 == kFileSizeOffset);
static_assert(kFileSizeOffset + 4 == kFileRecordSize);
// Within the uploader field, a WWIV 5 board keeps the uploader in its first
// 37 bytes and the file's own date, MM/DD/YY and a NUL, in the 9 after them.
// A DOS-era record may use the whole field for its uploader.
constexpr size_t kBoardUploaderWidth = 37;
constexpr size_t kActualDateOffset = 118;
constexpr size_t kActualDateWidth = 9;
static_assert(kUploaderOffset + kBoardUploaderWidth == kActualDateOffset);
static_assert(kActualDateOffset + kActualDateWidth == kOpaqueByteOffset);

// A header that the board keeps holds this marker as its file name, NUL
// padded, and the number of file records in its size field; the board
// rewrites both on every save of the file.
constexpr char kDatabaseMarker[] = "|MARKER|";
constexpr size_t kDatabaseCountOffset = kFileSizeOffset;  // unsigned 32-bit

using AreaRecord = std::array<unsigned char, kAreaRecordSize>;
using FileRecord = std::array<unsigned char, kFileRecordSize>;
static_assert(sizeof(AreaRecord) == kAreaRecordSize);
static_assert(sizeof(FileRecord) == kFileRecordSize);

inline int16_t ReadInt16(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline void WriteInt16(unsigned char* p, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline uint16_t ReadUint16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteUint16(unsigned char* p, uint16_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}
inline int32_t ReadInt32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}
inline void WriteInt32(unsigned char* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The texts of the fields, up to their first NUL (5 when there is none).
inline std::string AreaTitle(const AreaRecord& r) {
  return FieldText(&r[kTitleOffset], kTitleWidth);
}
inline std::string AreaDirName(const AreaRecord& r) {
  return FieldText(&r[kDirNameOffset], kDirNameWidth);
}
inline uint16_t AreaMaxFiles(const AreaRecord& r) { return ReadUint16(&r[kAreaMaxFilesOffset]); }
inline uint16_t AreaMask(const AreaRecord& r) { return ReadUint16(&r[kAreaMaskOffset]); }
inline std::string FileName(const FileRecord& r) {
  return FieldText(&r[kFileNameOffset], kFileNameWidth);
}
inline std::string Description(const FileRecord& r) {
  return FieldText(&r[kDescriptionOffset], kDescriptionWidth);
}
inline std::string UploadDate(const FileRecord& r) {
  return FieldText(&r[kUploadDateOffset], kUploadDateWidth);
}
inline std::string Uploader(const FileRecord& r) {
  return FieldText(&r[kUploaderOffset], kUploaderWidth);
}
inline int16_t TimesDownloaded(const FileRecord& r) {
  return ReadInt16(&r[kTimesDownloadedOffset]);
}
inline int32_t UploadTime(const FileRecord& r) { return ReadInt32(&r[kUploadTimeOffset]); }
inline int32_t FileSize(const FileRecord& r) { return ReadInt32(&r[kFileSizeOffset]); }
inline void SetFileSize(FileRecord& r, int32_t size) { WriteInt32(&r[kFileSizeOffset], size); }
// The file's own date: its text up to the first NUL, or all 9 bytes of a
// field without one (part of a DOS-era uploader then).
inline std::string ActualDate(const FileRecord& r) {
  const char* field = reinterpret_cast<const char*>(&r[kActualDateOffset]);
  const void* end = std::memchr(field, '\0', kActualDateWidth);
  return std::string(field, end == nullptr
                                ? kActualDateWidth
                                : static_cast<size_t>(static_cast<const char*>(end) - field));
}

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_RECORDS_H_
