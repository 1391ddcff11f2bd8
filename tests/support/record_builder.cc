// Writing whole area and file records from their fields, and the files made
// of them, through the offsets and widths of the record layouts; no byte of
// a record is left unset.
#include "support/record_builder.h"

#include <algorithm>
#include <cstring>

namespace kordelan {

namespace {

// `text` cut to `width`, then a NUL when there is room, then `fill`.
void PutText(unsigned char* field, size_t width, const std::string& text, unsigned char fill) {
  // The fill goes first, so what the text and its NUL leave over keeps it. With width 5 and fill
  // 0x5A, "AB" gives 41 42 00 5A 5A, while "ABCDE" takes the whole field and has no NUL.
  std::memset(field, fill, width);
  size_t n = std::min(text.size(), width);
  std::memcpy(field, text.data(), n);
  if (n < width) field[n] = 0;
}

template <typename Record>
void AppendRecord(std::string& bytes, const Record& r) {
  bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
}

}  // namespace

FileRecord BuildFileRecord(const FileFields& fields, unsigned char fill) {
  FileRecord r;
  // A new record's bytes are indeterminate, so the whole record is filled before the fields are
  // written over it.
  r.fill(fill);
  PutText(&r[kFileNameOffset], kFileNameWidth, fields.name, fill);
  PutText(&r[kDescriptionOffset], kDescriptionWidth, fields.description, fill);
  PutText(&r[kUploadDateOffset], kUploadDateWidth, fields.date, fill);
  PutText(&r[kUploaderOffset], kUploaderWidth, fields.uploader, fill);
  WriteInt16(&r[kTimesDownloadedOffset], fields.downloads);
  WriteInt32(&r[kUploadTimeOffset], fields.upload_time);
  WriteInt32(&r[kFileSizeOffset], fields.size);
  return r;
}

AreaRecord BuildAreaRecord(const AreaFields& fields, unsigned char fill) {
  AreaRecord r;
  r.fill(fill);
  PutText(&r[kTitleOffset], kTitleWidth, fields.title, fill);
  PutText(&r[kDirNameOffset], kDirNameWidth, fields.dir_name, fill);
  // No path leaves the field all fill, while an empty path still stores a NUL in its first byte.
  if (fields.path) PutText(&r[kAreaPathOffset], kAreaPathWidth, *fields.path, fill);
  return r;
}

// The header is neither checked nor padded, so its length decides where the records start: after a
// 144-byte header, the first is at offset 144 and the second at 288.
std::string DatabaseFileBytes(const std::string& header, const std::vector<FileRecord>& records) {
  std::string bytes = header;
  bytes.reserve(header.size() + records.size() * kFileRecordSize);
  for (const FileRecord& r : records) AppendRecord(bytes, r);
  return bytes;
}

std::string ChainFileBytes(const std::string& handle, const std::string& real_name,
                           const std::string& data_directory) {
  const std::string lines[] = {"1",
                               handle,
                               real_name,
                               "",
                               "30",
                               "M",
                               "    100.00",
                               "12/22/26",
                               "80",
                               "25",
                               "255",
                               "0",
                               "1",
                               "1",
                               "   1234.50",
                               "C:\\WWIV\\GFILES\\",
                               "C:\\WWIV\\DATA\\",
                               data_directory,
                               "LOG.LOG",
                               "2400"};
  std::string text;
  // The last line gets its CR LF too, and a line break inside an argument would shift the lines
  // below it.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Unlike a .DIR file, this one has no header, so an empty list gives an empty string.
std::string AreaListFileBytes(const std::vector<AreaRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * kAreaRecordSize);
  for (const AreaRecord& r : records) AppendRecord(bytes, r);
  return bytes;
}

}  // namespace kordelan
