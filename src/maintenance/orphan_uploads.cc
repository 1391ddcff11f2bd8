// The files that become records: cheap judgements by name first, then the
// file itself, opened once for its length, its time and its description.
#include "maintenance/orphan_uploads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "boarddata/upload_record.h"
#include "hostfs/dos_names.h"
#include "hostfs/host_transfer.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// The lines' texts of a file that gets no record, each filled in.
constexpr char kNoDosName[] = "'{}' has no DOS 8.3 name";
constexpr char kNotSmallLetters[] = "'{}' is not in small letters; the board looks for '{}'";
constexpr char kStillArriving[] = "'{}' changed in the last {} minutes";
constexpr char kAreaFull[] = "'{}': the area is full at {} records";
constexpr char kUnopened[] = "'{}' could not be read";

// Names a directory holds for the board's own use.
constexpr const char* kNeverUploaded[] = {"FILES.BBS", "FILE_ID.DIZ", "DESC.SDI"};
constexpr size_t kMostBaseChars = 8;
constexpr size_t kMostExtensionChars = 3;
constexpr size_t kRecordBaseWidth = 8;  // "NAME    " before the dot
constexpr int kSecondsPerMinute = 60;
// Bytes an 8.3 name never holds, besides controls and blanks.
constexpr char kRefusedNameBytes[] = "\"*+,./:;<=>?[\\]|";

bool IsNameByte(unsigned char c) {
  return c > ' ' && c != 0x7F && std::strchr(kRefusedNameBytes, c) == nullptr;
}

bool IsNamePart(std::string_view part, size_t most) {
  return !part.empty() && part.size() <= most && std::all_of(part.begin(), part.end(), [](char c) {
    return IsNameByte(static_cast<unsigned char>(c));
  });
}

bool HoldsCapital(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Opens the entry `name` of the directory for reading: the descriptor and
// its facts, or -1.
int OpenUpload(RunContext& run, int dir_fd, const std::string& name, struct stat* info) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = RetryInterrupted([&] { return run.host->OpenAt(dir_fd, name.c_str(), kFlags, 0); });
  if (fd < 0) return -1;
  if (RetryInterrupted([&] { return run.host->FStat(fd, info); }) < 0 || !S_ISREG(info->st_mode)) {
    run.host->Close(fd);
    return -1;
  }
  return fd;
}

// Why the file `name` gets no record by its name alone, or "".
std::string NameRefusal(const std::string& name, const UploadRules& rules) {
  if (UploadRecordName(name).empty()) return FillIn(kNoDosName, {name});
  if (rules.small_letters_only && HoldsCapital(name)) {
    return FillIn(kNotSmallLetters, {name, LowerText(name)});
  }
  return "";
}

}  // namespace

bool IsNeverUploaded(const std::string& host_name) {
  if (host_name.empty() || host_name[0] == '.') return true;
  const std::string capitals = DosCapitals(host_name);
  return std::any_of(std::begin(kNeverUploaded), std::end(kNeverUploaded),
                     [&](const char* name) { return capitals == name; });
}

std::string UploadRecordName(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string_view base = std::string_view(name).substr(0, dot);
  const std::string_view extension =
      dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
  if (!IsNamePart(base, kMostBaseChars)) return "";
  if (dot != std::string::npos && !IsNamePart(extension, kMostExtensionChars)) return "";
  std::string record = DosCapitals(base);
  record.resize(kRecordBaseWidth, ' ');
  record += '.';
  record += DosCapitals(extension);
  record.resize(kRecordBaseWidth + 1 + kMostExtensionChars, ' ');
  return record;
}

UploadChoice ChooseUploads(RunContext& run, int dir_fd, const DirectoryFiles& files,
                           const std::set<std::string>& named, size_t records,
                           const UploadRules& rules, const DescribeUpload& describe) {
  UploadChoice choice;
  const time_t settled_before =
      rules.now - static_cast<time_t>(rules.settle_minutes) * kSecondsPerMinute;
  for (const DirectoryFile& file : files.files) {
    const std::string& name = file.name;
    if (IsNeverUploaded(name) || named.count(DosCapitals(name)) != 0) continue;
    if (std::string refusal = NameRefusal(name, rules); !refusal.empty()) {
      choice.skipped.push_back({name, std::move(refusal)});
      continue;
    }
    if (records + choice.added.size() >= rules.capacity) {
      choice.skipped.push_back({name, FillIn(kAreaFull, {name, DigitsText(rules.capacity)})});
      continue;
    }
    struct stat info;
    const int fd = OpenUpload(run, dir_fd, name, &info);
    if (fd < 0) {
      choice.skipped.push_back({name, FillIn(kUnopened, {name})});
      continue;
    }
    if (info.st_mtime > settled_before || info.st_ctime > settled_before) {
      run.host->Close(fd);
      const std::string minutes = std::to_string(rules.settle_minutes);
      choice.skipped.push_back({name, FillIn(kStillArriving, {name, minutes})});
      continue;
    }
    UploadDescription description = describe(fd, name);
    run.host->Close(fd);
    UploadFields fields;
    fields.record_name = UploadRecordName(name);
    fields.description = description.description;
    fields.uploader = rules.uploader;
    fields.uploaded = rules.now;
    fields.modified = info.st_mtime;
    fields.size = static_cast<int32_t>(std::min<off_t>(info.st_size, INT32_MAX));
    fields.extended = !description.extended.empty();
    choice.added.push_back(
        {name, MakeUploadRecord(fields), std::move(description.extended), description.note});
  }
  return choice;
}

}  // namespace kordelan
