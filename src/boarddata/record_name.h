// A file record's name from a host file's name: the 8.3 form the board
// aligns ("NAME    .EXT", capitals, blank padded), or why there is none;
// and back, the lower-case name the board gives the file and allow.dat.
#ifndef BOARDDATA_RECORD_NAME_H_
#define BOARDDATA_RECORD_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kordelan {

constexpr size_t kRecordBaseWidth = 8;       // the base, blank padded
constexpr size_t kRecordDotOffset = 8;       // the "." that is always there
constexpr size_t kRecordExtensionWidth = 3;  // the extension, blank padded
constexpr size_t kRecordNameLength = 12;
static_assert(kRecordBaseWidth == kRecordDotOffset);
static_assert(kRecordDotOffset + 1 + kRecordExtensionWidth == kRecordNameLength);

// Why a host name has no record name.
constexpr char kNameEmpty[] = "the name is empty";
constexpr char kNameLeadingDot[] = "the name begins with a dot";
constexpr char kNameTrailingDot[] = "the name ends with a dot";
constexpr char kNameTwoDots[] = "the name holds more than one dot";
constexpr char kNameBaseTooLong[] = "more than 8 characters before the dot";
constexpr char kNameExtensionTooLong[] = "more than 3 characters after the dot";
constexpr char kNameRefusedByte[] = "a character that DOS refuses in a name";

struct RecordName {
  std::string aligned;       // kRecordNameLength bytes; empty when there is no record name
  const char* refusal = "";  // one of the texts above when there is none
};

// The record name of the host file `host_name`: its base and extension in
// capitals (a-z only; other bytes, 0x80 and above too, as they are), each
// padded with blanks. Refused: an empty name, a leading or trailing dot,
// a second dot, more than 8 + 3 bytes, and blanks, control bytes,
// wildcards and the bytes DOS refuses ("+,:;<=>[]|/\).
RecordName AlignedRecordName(std::string_view host_name);

// The board's own spelling of a record name: blanks and a trailing "." left
// out, A-Z in lower case ("README  .TXT" is "readme.txt", "A       .   "
// is "a"). The name of the file on the board's disk and in allow.dat.
std::string UnalignedRecordName(std::string_view aligned);

}  // namespace kordelan

#endif  // BOARDDATA_RECORD_NAME_H_
