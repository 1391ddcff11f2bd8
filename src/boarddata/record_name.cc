// Record names from host names and back, by the DOS 8.3 rules that the
// board's names follow; a host name they do not fit is refused, never cut.
#include "boarddata/record_name.h"

#include "hostfs/dos_names.h"

namespace kordelan {

namespace {

constexpr char kDot = '.';
constexpr char kBlank = ' ';

// The refusal for a byte of a base or extension, or null for a byte that may
// stand there.
const char* ByteRefusal(std::string_view part) {
  for (char c : part) {
    if (c == kBlank || !IsDosNameByte(c)) return kNameRefusedByte;
  }
  return nullptr;
}

std::string Padded(std::string_view part, size_t width) {
  std::string text = DosCapitals(part);
  text.append(width - part.size(), kBlank);
  return text;
}

RecordName Refused(const char* refusal) {
  RecordName name;
  name.refusal = refusal;
  return name;
}

}  // namespace

RecordName AlignedRecordName(std::string_view host_name) {
  if (host_name.empty()) return Refused(kNameEmpty);
  if (host_name.front() == kDot) return Refused(kNameLeadingDot);
  if (host_name.back() == kDot) return Refused(kNameTrailingDot);
  const size_t dot = host_name.find(kDot);
  if (dot != std::string_view::npos && host_name.find(kDot, dot + 1) != std::string_view::npos) {
    return Refused(kNameTwoDots);
  }
  const std::string_view base = host_name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : host_name.substr(dot + 1);
  if (const char* refusal = ByteRefusal(base)) return Refused(refusal);
  if (const char* refusal = ByteRefusal(extension)) return Refused(refusal);
  if (base.size() > kRecordBaseWidth) return Refused(kNameBaseTooLong);
  if (extension.size() > kRecordExtensionWidth) return Refused(kNameExtensionTooLong);
  RecordName name;
  name.aligned = Padded(base, kRecordBaseWidth) + kDot + Padded(extension, kRecordExtensionWidth);
  return name;
}

std::string UnalignedRecordName(std::string_view aligned) {
  std::string name;
  for (char c : aligned) {
    if (c == kBlank) continue;
    name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (!name.empty() && name.back() == kDot) name.pop_back();
  return name;
}

}  // namespace kordelan
