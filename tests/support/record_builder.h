// Builds the bytes of the board's record files from descriptions of their
// fields: the one writer of whole area and file records that the tests, the
// sample and benchmark boards and the fuzz seeds share.
#ifndef TESTS_SUPPORT_RECORD_BUILDER_H_
#define TESTS_SUPPORT_RECORD_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_records.h"

namespace kordelan {

// The fields of a file record as the board stores them.
struct FileFields {
  std::string name;  // as stored, e.g. "EXAMPLE .ZIP"
  std::string description;
  std::string date;  // e.g. "03/15/93"
  std::string uploader;
  int16_t downloads = 0;
  int32_t upload_time = 0;
  int32_t size = 0;
};

// The fields of an area record as the board stores them.
struct AreaFields {
  std::string title;
  std::string dir_name;
  std::optional<std::string> path = std::nullopt;  // none: its bytes are left like the rest
};

// The 144 bytes of a file record. Each text is cut to its field's width;
// a shorter one is followed by a NUL and then by `fill` bytes up to the
// field's end. The opaque bytes are set to `fill`.
FileRecord BuildFileRecord(const FileFields& fields, unsigned char fill = 0);

// The 141 bytes of an area record, its texts written as BuildFileRecord
// writes them; the bytes after the directory name (the path's too when
// `fields.path` holds none) are set to `fill`.
AreaRecord BuildAreaRecord(const AreaFields& fields, unsigned char fill = 0);

// The bytes of a .DIR file: `header` as given (a whole header record is
// kFileRecordSize bytes), then the records in order.
std::string DatabaseFileBytes(const std::string& header, const std::vector<FileRecord>& records);

// The bytes of DIRS.DAT: the records back to back.
std::string AreaListFileBytes(const std::vector<AreaRecord>& records);

// A CHAIN.TXT as a DOS-era board writes it for a door: 20 lines ended by
// CR LF, the sysop's handle on line 2 and real name on line 3, and line 18
// `data_directory`.
std::string ChainFileBytes(const std::string& handle, const std::string& real_name,
                           const std::string& data_directory);

}  // namespace kordelan

#endif  // TESTS_SUPPORT_RECORD_BUILDER_H_
