// The uploads of one area, composed from the board-wide index, the area's
// directory and its loaded records.
#include "run/area_uploads.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "boarddata/area_directory.h"
#include "boarddata/area_extended_descriptions.h"
#include "boarddata/record_name.h"
#include "boarddata/upload_record.h"
#include "hostfs/dos_names.h"
#include "hostfs/host_transfer.h"
#include "maintenance/describe_upload.h"
#include "maintenance/size_update.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kNotAdded[] = "Not added: {}.\r\n";
constexpr char kNoDescription[] = "No description for '{}': {}.\r\n";
constexpr char kAlsoNamed[] = "Added '{}', which {}.DIR names too.\r\n";
constexpr char kNotPackedOffline[] = "Not packed: the area is on CD-ROM or offline.\r\n";
constexpr char kNotPackedNoDirectory[] =
    "Not packed: its directory is missing or holds no file.\r\n";
constexpr char kNotPackedMostWouldGo[] =
    "Not packed: {} of {} records would go; --pack-force packs them.\r\n";
constexpr char kAddedRemoved[] = "Added {}, removed {}.\r\n";
constexpr char kWouldAdd[] = " {} records would be added, {} removed.";

// The uploader of the records added.
std::string UploaderOf(const RunState& run) {
  // The first rule that applies wins: a name given on the command line, then the sysop's name with
  // its number suffix on a WWIV 5 board, then the default. An empty sysop name falls through to
  // the default, so a suffix never stands alone as the uploader.
  if (run.long_options.uploader) return *run.long_options.uploader;
  if (run.long_options.board && !run.sysop_name.empty()) return run.sysop_name + kSysopNumberSuffix;
  return kDefaultUploader;
}

// The most records the area takes: its maxfiles on a WWIV 5 board, when it
// gives one below the program's own limit.
size_t CapacityOf(const RunState& run, const AreaRecord& area) {
  // Zero stands for no limit of the board's own, both without --board and when the area gives
  // none. It must be tested before the min, which would otherwise give a capacity of 0.
  const size_t board_limit = run.long_options.board ? AreaMaxFiles(area) : 0;
  return board_limit != 0 ? std::min(board_limit, kMostAreaRecords) : kMostAreaRecords;
}

// True iff the area takes its directory's files: it has a path of its own,
// and no area before it has the same directory.
bool TakesItsDirectory(const RunState& run, const AreaRecord& area) {
  if (FieldText(&area[kAreaPathOffset], kAreaPathWidth).empty()) return false;
  auto directory = run.upload_index.directory_of.find(run.area_index);
  // An area the index has no directory for cannot be compared with others, so it passes on its own
  // path alone.
  if (directory == run.upload_index.directory_of.end()) return true;
  auto first = run.upload_index.first_area.find(directory->second);
  // If areas 3 and 7 share a directory and first_area holds 3, area 3 gets true and area 7 false,
  // so one file is not taken by both.
  return first == run.upload_index.first_area.end() || first->second == run.area_index;
}

// The entry names, in capitals, that the records of the area (and of the
// other areas of its directory) give.
std::set<std::string> NamedEntries(RunState& run) {
  std::set<std::string> named;
  for (const FileRecord& record : run.database.file_table) {
    // One record can stand for several entry names, and each of them counts as named.
    for (std::string& entry : SizeLookupEntries(run, record)) named.insert(std::move(entry));
  }
  auto directory = run.upload_index.directory_of.find(run.area_index);
  if (directory != run.upload_index.directory_of.end()) {
    auto shared = run.upload_index.shared_names.find(directory->second);
    if (shared != run.upload_index.shared_names.end()) {
      // Without the names from the other areas of this directory, a file that only one of them
      // records would look like an orphan here.
      named.insert(shared->second.begin(), shared->second.end());
    }
  }
  return named;
}

std::string PackRefusalLine(const PackPlan& pack, size_t records) {
  switch (pack.refusal) {
    case PackRefusal::None: return "";
    case PackRefusal::OfflineArea: return kNotPackedOffline;
    case PackRefusal::NoDirectory: return kNotPackedNoDirectory;
    case PackRefusal::MostWouldGo:
      return FillIn(kNotPackedMostWouldGo, {DigitsText(static_cast<int64_t>(pack.would_go)),
                                            DigitsText(static_cast<int64_t>(records))});
  }
  // Reached only by a value that none of the cases names; it prints nothing, as None does.
  return "";
}

// The area's FILES.BBS, in any case, when its directory has one that can
// be read; a larger one than this is none.
constexpr size_t kMostFilesBbsBytes = 16 << 20;
std::optional<FilesBbs> ReadFilesBbs(RunState& run, int dir_fd, const DirectoryFiles& files) {
  for (const DirectoryFile& file : files.files) {
    // The first name that matches in any case decides: if it cannot be opened or read, or is too
    // large, the result is none and no later match is tried.
    if (DosCapitals(file.name) != kFilesBbsFile) continue;
    // O_NONBLOCK keeps the open from waiting should the name turn out to be a pipe, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd =
        RetryInterrupted([&] { return run.host->OpenAt(dir_fd, file.name.c_str(), kFlags, 0); });
    if (fd < 0) return std::nullopt;
    // One byte beyond the limit is asked for so that a larger file shows itself: a file of exactly
    // 16,777,216 bytes is accepted, while one byte more makes `got` exceed the limit.
    std::string bytes(kMostFilesBbsBytes + 1, '\0');
    size_t got = 0;
    const int error = ReadAllAt(*run.host, fd, bytes.data(), bytes.size(), 0, &got);
    run.host->Close(fd);
    if (error != 0 || got > kMostFilesBbsBytes) return std::nullopt;
    bytes.resize(got);
    return FilesBbs(bytes);
  }
  return std::nullopt;
}

}  // namespace

UploadChoice ChooseAreaUploads(RunState& run, const AreaRecord& area, int threads) {
  UploadChoice choice;
  const AreaDirectory& directory = run.area_directory;
  // Each early return hands back the empty choice, so the caller sees an area with nothing added
  // and nothing skipped.
  if (!directory.usable || directory.fd < 0 || !TakesItsDirectory(run, area)) return choice;
  DirectoryFiles files;
  if (ListRegularFileNames(*run.host, directory.fd, &files) < 0) return choice;
  UploadRules rules;
  // A clock set on the run takes the place of the system time, which makes the settling rule
  // repeatable.
  rules.now = run.clock ? run.clock() : time(nullptr);
  rules.settle_minutes =
      run.long_options.settle ? SettleOption(*run.long_options.settle) : kDefaultSettleMinutes;
  rules.small_letters_only = run.long_options.board.has_value();
  rules.capacity = CapacityOf(run, area);
  rules.uploader = UploaderOf(run);
  rules.threads = threads;
  // The listing is read once for the whole area and must outlive `describe`, which holds only a
  // pointer into it; null means the directory gave no usable listing.
  const std::optional<FilesBbs> listing = ReadFilesBbs(run, directory.fd, files);
  const FilesBbs* descriptions = listing ? &*listing : nullptr;
  Host& host = *run.host;
  auto describe = [&host, descriptions](int fd, const std::string& name) {
    return DescribeUploadFile(host, fd, name, descriptions);
  };
  // The loaded record count goes in beside the capacity in `rules`, since the records already
  // there use up part of it.
  return ChooseUploads(run, directory.fd, files, NamedEntries(run), run.database.file_table.size(),
                       rules, describe);
}

std::vector<FileRecord> RecordsToInsert(const UploadChoice& choice) {
  std::vector<FileRecord> records;
  records.reserve(choice.added.size());
  // Files chosen as A, B, C come out as C, B, A, the order that inserting each one at the front
  // would leave.
  for (auto it = choice.added.rbegin(); it != choice.added.rend(); ++it) {
    records.push_back(it->record);
  }
  return records;
}

std::string AreaUploadLines(const RunState& run, const UploadChoice& choice,
                            const MaintenancePlan& plan) {
  std::string lines;
  for (const SkippedUpload& skipped : choice.skipped) lines += FillIn(kNotAdded, {skipped.reason});
  for (const AddedUpload& added : choice.added) {
    if (!added.note.empty()) lines += FillIn(kNoDescription, {added.host_name, added.note});
    // The lookup is by the name in capitals, while the messages show the name as the host has it.
    // Areas count from 1, so area 3 is area_table[2], and 0 means no other area names the file.
    const int other =
        OtherAreaNaming(run.upload_index, DosCapitals(added.host_name), run.area_index);
    if (other != 0) {
      lines += FillIn(kAlsoNamed, {added.host_name, AreaDirName(run.board.area_table[other - 1])});
    }
  }
  // Records the pack dropped are no longer among the planned ones, so both are summed to give the
  // total the refusal line quotes.
  const size_t records = plan.records.size() + plan.pack.dropped.size();
  lines += PackRefusalLine(plan.pack, records);
  if (!run.long_options.dry_run) {
    lines +=
        FillIn(kAddedRemoved, {DigitsText(plan.changes.added), DigitsText(plan.changes.removed)});
  }
  return lines;
}

std::string WouldAddNote(const MaintenanceChanges& changes) {
  return FillIn(kWouldAdd, {DigitsText(changes.added), DigitsText(changes.removed)});
}

BoardFileChanges BoardFileChangesOf(RunState& run, const AreaRecord& area,
                                    const UploadChoice& choice, const MaintenancePlan& plan) {
  BoardFileChanges changes;
  changes.extended_file = ExtendedDescriptionsFileName(area);
  changes.allow = run.long_options.board.has_value();
  if (run.long_options.backup) changes.backups = &run.backups;
  // Names still held by a planned record. When two records share a name and one is removed, the
  // extended description stays for the other.
  std::set<std::string> kept;
  for (const FileRecord& record : plan.records) kept.insert(FileName(record));
  for (const FileRecord& record : plan.removed) {
    const std::string name = FileName(record);
    if (kept.count(name) == 0) changes.extended_dropped.insert(name);
    // Unlike the extended descriptions, this list gets one entry for each removed record, even
    // when a kept record has the same name.
    changes.allow_removed.push_back(UnalignedRecordName(name));
  }
  for (const AddedUpload& added : choice.added) {
    const std::string name = FileName(added.record);
    // An upload without an extended description adds nothing to the .ext but still goes into the
    // allow list.
    if (!added.extended.empty()) changes.extended_added.push_back({name, added.extended});
    changes.allow_added.push_back(UnalignedRecordName(name));
  }
  return changes;
}

PackedDirectory PackedDirectoryOf(RunState& run) {
  PackedDirectory packed;
  const AreaDirectory& directory = run.area_directory;
  // An unread listing must not pass for an empty directory, so the result goes back without being
  // marked usable.
  if (!directory.usable || directory.listing_unread) return packed;
  // Only the count matters: the directory's own file types do, without a
  // look at each file.
  DirectoryFiles files;
  // The two listers report success differently: 0 from the one that works on an open descriptor,
  // true from the one used when there is none.
  const bool listed = directory.fd >= 0 ? ListRegularFileNames(*run.host, directory.fd, &files) == 0
                                        : ListAreaFiles(run, directory, &files);
  if (!listed) return packed;
  packed.usable = true;
  packed.files = files.files.size();
  return packed;
}

}  // namespace kordelan
