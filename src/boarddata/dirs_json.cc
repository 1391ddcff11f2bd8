// dirs.json parsed with nlohmann-json: {"version": 1, "dirs": [{"name",
// "filename", "path", ...}]}. Only the three fields the run uses are taken.
#include "boarddata/dirs_json.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "boarddata/json_member.h"

#include "hostfs/host_peek.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// Turns the parsed JSON area list into fixed-width area records, and reports where that list and
// the one from DIRS.DAT disagree. ReadDirsJson checks the document's shape first, then fills one
// zeroed record per array element through PutField and NumberMember; a failed check gives no list
// at all, never a partial one. AreaListDifferences works the other way, taking the texts back out
// of the records with FieldsOf, so both lists are compared after the same cut to field width.
constexpr int64_t kDirsJsonLimit = 16 << 20;
constexpr char kVersion[] = "version";
constexpr char kDirs[] = "dirs";
constexpr char kName[] = "name";
constexpr char kFileName[] = "filename";
constexpr char kPath[] = "path";
constexpr char kMaxFiles[] = "maxfiles";
constexpr char kMask[] = "mask";
constexpr char kDiffers[] =
    "dirs.json and DIRS.DAT differ in area {}: {} '{}' against '{}'; following dirs.json.\r\n";
constexpr char kOnlyInOne[] =
    "dirs.json and DIRS.DAT differ in area {}: only {} has it; following dirs.json.\r\n";

// Puts `text` into the field at `offset` of `width` bytes, cut to leave room
// for its NUL.
void PutField(AreaRecord* record, size_t offset, size_t width, const std::string& text) {
  // The byte after the text is never written here: it is NUL only because the caller starts from a
  // zeroed record. In a field of 9 bytes, a text of 12 keeps its first 8.
  const size_t length = std::min(text.size(), width - 1);
  std::memcpy(record->data() + offset, text.data(), length);
}

// The fields the run uses, as the record holds them.
struct AreaFields {
  std::string name, file_name, path;
};
AreaFields FieldsOf(const AreaRecord& record) {
  auto field = [&](size_t offset, size_t width) {
    const void* end = std::memchr(&record[offset], '\0', width);
    // A field filled to its last byte holds no NUL; its whole width is then the text, and the
    // search never runs into the next field.
    size_t length =
        end == nullptr ? width : static_cast<const unsigned char*>(end) - &record[offset];
    return std::string(reinterpret_cast<const char*>(&record[offset]), length);
  };
  return {field(kTitleOffset, kTitleWidth), field(kDirNameOffset, kDirNameWidth),
          field(kAreaPathOffset, kAreaPathWidth)};
}

// The member `name` of `dir` when it is a number from 0 to 65535, else 0.
uint16_t NumberMember(const nlohmann::json& dir, const char* name) {
  auto member = dir.find(name);
  // A negative number or one with a fraction part, even 5.0, is not of the unsigned kind and gives
  // 0.
  if (member == dir.end() || !member->is_number_unsigned()) return 0;
  const uint64_t value = member->get<uint64_t>();
  // A larger value becomes 0 rather than wrapping: 70000 would otherwise be stored as 4464.
  return value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

}  // namespace

std::optional<std::vector<AreaRecord>> ReadDirsJson(RunContext& run, const std::string& data_path) {
  std::optional<PeekedFile> file =
      PeekFile(*run.host, run.names, data_path + kAreaListJsonFile, kDirsJsonLimit);
  if (!file || !file->bytes) return std::nullopt;
  // The false turns off exceptions: a syntax error comes back as a discarded value, tested on the
  // next line.
  const nlohmann::json document = nlohmann::json::parse(*file->bytes, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  auto version = document.find(kVersion);
  // A missing version is accepted. One that is not a number is refused, as is 0.9, while 1 and 2
  // pass.
  if (version != document.end() && (!version->is_number() || version->get<double>() < 1)) {
    return std::nullopt;  // a version below 1 is refused as the board refuses it
  }
  auto dirs = document.find(kDirs);
  if (dirs == document.end() || !dirs->is_array()) return std::nullopt;
  std::vector<AreaRecord> records;
  for (const nlohmann::json& dir : *dirs) {
    // One bad element refuses the whole list: skipping it would move every later area up by one
    // number.
    if (!dir.is_object()) return std::nullopt;
    AreaRecord record{};
    PutField(&record, kTitleOffset, kTitleWidth, TextMember(dir, kName));
    PutField(&record, kDirNameOffset, kDirNameWidth, TextMember(dir, kFileName));
    PutField(&record, kAreaPathOffset, kAreaPathWidth, TextMember(dir, kPath));
    WriteUint16(&record[kAreaMaxFilesOffset], NumberMember(dir, kMaxFiles));
    WriteUint16(&record[kAreaMaskOffset], NumberMember(dir, kMask));
    records.push_back(record);
  }
  // An empty "dirs" array arrives here as an empty list, which is distinct from no list.
  return records;
}

std::vector<std::string> AreaListDifferences(const std::vector<AreaRecord>& dat,
                                             const std::vector<AreaRecord>& json) {
  std::vector<std::string> lines;
  // Areas are paired by position, not by name, so one inserted in the middle shifts every pair
  // after it. With 3 areas against 2, area 3 is reported as held by one list only.
  for (size_t i = 0; i < std::max(dat.size(), json.size()); ++i) {
    const std::string number = std::to_string(i + 1);
    if (i >= dat.size() || i >= json.size()) {
      lines.push_back(FillIn(kOnlyInOne, {number, i < json.size() ? "dirs.json" : "DIRS.DAT"}));
      continue;
    }
    const AreaFields a = FieldsOf(dat[i]);
    const AreaFields b = FieldsOf(json[i]);
    // The texts are held by reference, so `a` and `b` must outlive this table.
    const struct {
      const char* what;
      const std::string& in_json;
      const std::string& in_dat;
    } fields[] = {{"name", b.name, a.name},
                  {"file name", b.file_name, a.file_name},
                  {"path", b.path, a.path}};
    for (const auto& field : fields) {
      if (field.in_json != field.in_dat) {
        lines.push_back(FillIn(kDiffers, {number, field.what, field.in_json, field.in_dat}));
      }
    }
  }
  return lines;
}

}  // namespace kordelan
