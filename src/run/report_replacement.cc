// The report's temporary file: made at start-up, checked against the records
// that could name its target, and renamed or removed at the run's end.
#include "run/report_replacement.h"

#include "hostfs/dos_names.h"
#include "hostfs/output_place.h"
#include "maintenance/size_update.h"
#include "run/run_state.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kNotReplaced[] = "Report not replaced: the run did not finish.\r\n";
constexpr char kNamedByRecord[] =
    "ERROR - Report file '{}' is a file that {} names; the listing is kept as '{}'.\r\n";
constexpr char kNotRenamed[] = "ERROR - Report not replaced ({}); the listing is kept as '{}'.\r\n";
constexpr size_t kBaseWidth = 8;
constexpr size_t kExtensionWidth = 3;

// True iff `name` has a DOS 8.3 form that a record can name.
bool HasShortForm(const std::string& name) {
  // The split is at the first dot, so "A.B.C" leaves the extension "B.C". That fits the width of
  // three, and only the test for a further dot rejects it. A name such as ".TXT" fails on its
  // empty base.
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= kBaseWidth && extension.size() <= kExtensionWidth &&
         extension.find('.') == std::string::npos;
}

std::string TemporaryPath(const ReplacementFile& file) {
  return file.directory_path + file.temporary_name;
}

std::string TargetPath(const ReplacementFile& file) {
  return file.directory_path + file.target_name;
}

}  // namespace

// On InPlace the host file is opened directly and the replacement stays inactive, so the later
// steps here do nothing for it. On Made the channel writes to the temporary file, and the target
// is left for SettleReplacedReport.
Failure OpenReplacedReport(RunState& run, int number, const std::string& host_path,
                           const std::optional<BoardOwner>& later_owner) {
  ReportReplacement& report = run.report_replacement;
  Failure failure;
  std::optional<RenamingUser> renaming;
  if (later_owner) renaming = RenamingUser{later_owner->uid, later_owner->gid};
  switch (BeginReplacement(*run.host, run.names, host_path, &report.file, &failure, renaming)) {
    case ReplacementStart::InPlace: return TryOpenHostChannel(run.io, "O", number, host_path);
    case ReplacementStart::Failed: return failure;
    case ReplacementStart::Made: break;
  }
  // Named by its target, as the sysop gave it: the temporary is the run's own.
  if (Failure opened = TryOpenDescriptorChannel(run.io, number, report.file.fd, host_path)) {
    // The replacement is not active yet, so SettleReplacedReport would return early; the temporary
    // has to be given up and closed here.
    AbandonReplacement(*run.host, report.file);
    CloseReplacement(*run.host, report.file);
    return opened;
  }
  report.file.fd = -1;  // the channel's now
  struct stat info;
  // The directory is remembered by device and inode, so that an area reaching it by another path
  // is still recognised.
  if (run.host->FStat(report.file.directory_fd, &info) == 0) {
    report.directory = FileIdentity{info.st_dev, info.st_ino};
  }
  report.active = true;
  return {};
}

// Keeps the first database found to name the target; once named_by is set, later calls return at
// once. The checks that need no lookup come first, and the records are walked only when the area's
// directory is the report's own.
void NoteRecordsNamingReport(RunState& run, const std::vector<FileRecord>& records,
                             const std::string& lookup_prefix, const std::string& database_name) {
  ReportReplacement& report = run.report_replacement;
  if (!report.active || !report.named_by.empty() || !report.directory) return;
  const std::string& target = report.file.target_name;
  if (!HasShortForm(target)) return;  // no record can name it
  std::optional<OutputPlace> place =
      PlaceOfBoardName(*run.host, run.names, lookup_prefix + target, /*with_above=*/false);
  if (!place || place->directory != *report.directory) return;
  // Both sides go through DosCapitals, so a difference in letter case does not hide a match.
  const std::string wanted = DosCapitals(target);
  for (const FileRecord& record : records) {
    if (DosCapitals(OpenableLookupName(record)) == wanted) {
      report.named_by = database_name;
      return;
    }
  }
}

// Returns the line to show, or an empty string when there is nothing to say. An unfinished run is
// reported as not replaced but leaves `failed` false; a target that a record names, or a rename
// that fails, sets it.
std::string SettleReplacedReport(RunState& run, bool finished, bool* failed) {
  ReportReplacement& report = run.report_replacement;
  *failed = false;
  if (!report.active) return "";
  // Cleared first, so a second call finds nothing to settle and returns an empty line.
  report.active = false;
  std::string line;
  if (!finished) {
    AbandonReplacement(*run.host, report.file);
    line = kNotReplaced;
  } else if (!report.named_by.empty()) {
    *failed = true;
    // The temporary is not abandoned here, since the line tells the user the listing is kept under
    // that name.
    line = FillIn(kNamedByRecord,
                  {TargetPath(report.file), report.named_by, TemporaryPath(report.file)});
  } else if (Failure failure = FinishReplacement(*run.host, report.file)) {
    *failed = true;
    line = FillIn(kNotRenamed, {std::string(failure.call) + ": " + ConditionText(failure.condition),
                                TemporaryPath(report.file)});
  }
  // Reached after each outcome, renamed, kept or abandoned, so the replacement is closed once.
  CloseReplacement(*run.host, report.file);
  return line;
}

}  // namespace kordelan
