// The usage screen, and the end of the run with its trap message. Every
// message is written whole, with one write.
#include "run/console.h"

#include "run/closing_summary.h"
#include "run/keep_going.h"
#include "run/long_options.h"

#include <cerrno>
#include <cstring>

#include "hostfs/host_drives.h"
#include "hostfs/host_transfer.h"
#include "hostfs/stop_signals.h"
#include "runtime/text.h"

namespace kordelan {

const char kBanner[] = "Kordelan 1.0 - Copyright (c) the Kordelan developers";

namespace {

const char* const kUsageLines[] = {
    "",
    kBanner,
    "",
    "Command syntax : KORDELAN [<options> <method> <order>]",
    "",
    "Options: /F=datafile - Sort specific .DIR file [prefix 'datafile'",
    "                       with @ to specify a listfile of files to sort]",
    "         /NOSIZE     - Skip size update",
    "         /NOSORT     - Skip sort",
    "         /R=filename - Write file listings [reports] to 'filename'",
    " Method: /M=         - Choose one of the following...",
    "                       D = Description",
    "                       E = Extension",
    "                       N = Name [this is the default]",
    "                       S = Size Of Files",
    "                       T = Times Downloaded",
    "                       U = Upload Date/Time",
    "                       W = Who Uploaded",
    "  Order: /B          - Reverse sort [defaults forward]",
    "",
    "Consult your manual [KORDELAN.DOC] for detailed instructions and explanations",
    "of all command line options.",
};

// The head of the section of long options that --help adds below the usage
// screen: its first option follows it on its line, the others stand below
// that one.
constexpr char kLongOptionsHead[] = "Long options, in any case: ";

constexpr char kVersionLines[] = "kordelan 1.0\nCopyright (c) the Kordelan developers\n";
constexpr char kInterrupted[] = "Interrupted: every file is whole.";
constexpr char kUnrecoverable[] = "Unrecoverable error #{} encountered...  Exiting.\r\n\r\n";
// The long face's form, with the file and the cause.
constexpr char kUnrecoverableOnFile[] =
    "Unrecoverable error #{} encountered on '{}' ({})...  Exiting.\r\n\r\n";

// A condition's number as the unrecoverable line shows it.
std::string ConditionNumberText(int condition) {
  return TrimLeft(FloatText(static_cast<float>(condition)));
}

// A failure's file as the sysop named it: the data directory or the area's
// directory in place of the drive the run reaches it by.
std::string ShownPath(const RunState& run, const std::string& path) {
  constexpr size_t kDriveWidth = 2;  // the drive letter and its ':'
  if (path.size() < kDriveWidth || path[1] != ':') return path;
  const std::string rest = path.substr(kDriveWidth);
  if (path[0] == kAnchorDrive) return run.board.data_directory + rest;
  if (path[0] == kAreaAnchorDrive) return run.area_directory.shown_prefix + rest;
  return path;
}

// What refused: the host call and its error, or the run's own reason, or
// the condition's text.
std::string FailureCause(const Failure& failure) {
  if (failure.host_error != 0) {
    return std::string(failure.call) + ": " + std::strerror(failure.host_error);
  }
  return *failure.reason != '\0' ? failure.reason : ConditionText(failure.condition);
}

// The plain words for the host errors an output's open meets most.
struct PlainWords {
  int host_error;
  const char* words;
};
constexpr PlainWords kPlainCauses[] = {
    {ENOENT, "no such directory"},    {ENOTDIR, "no such directory"},
    {ENAMETOOLONG, "name too long"},  {EISDIR, "is a directory"},
    {EACCES, "permission denied"},    {EPERM, "permission denied"},
    {EROFS, "read-only file system"}, {ENOSPC, "no space left on the disk"},
};

// Writes `text` straight to standard output, whether or not the console
// channel is open; a failure to show it is ignored.
void WriteStraight(RunState& run, const std::string& text) {
  WriteAll(*run.host, run.io.console_fd, text.data(), text.size());
}

// The trap's message goes straight to standard output, so that it is shown
// even before the console channel is open; a failure to show it is ignored.
void PrintFinalMessage(RunState& run, const Failure& failure) {
  if (run.final_message_printed) return;
  run.final_message_printed = true;
  run.console_line_open = false;
  if (run.long_options.given && !failure.path.empty()) {
    WriteStraight(
        run, FillIn(kUnrecoverableOnFile, {ConditionNumberText(failure.condition),
                                           ShownPath(run, failure.path), FailureCause(failure)}));
    return;
  }
  WriteStraight(run, UnrecoverableMessage(failure.condition));
}

// Ends the console line the run was on and says that the run was stopped.
void PrintInterrupted(RunState& run) {
  std::string text = run.console_line_open ? kCrLf : "";
  WriteStraight(run, text + kInterrupted + kCrLf);
}

// A failure while the run ends is shown once and ends the run as a failure,
// whatever ended it; the closing goes on.
void NoteEndingFailure(RunState& run, const RunEnded& failure) {
  PrintFinalMessage(run, failure.failure);
  if (run.end_condition == 0) run.end_condition = failure.failure.condition;
}

// Writes the closing of the report's document, if it is one still open.
void EndListingWhileEnding(RunState& run) {
  try {
    EndListing(run, run.report_file, &run.listing);
  } catch (const RunEnded& failure) {
    NoteEndingFailure(run, failure);
  }
}

void CloseWhileEnding(RunState& run, int number) {
  try {
    CloseChannel(run.io, number);
  } catch (const RunEnded& failure) {
    NoteEndingFailure(run, failure);
  }
}

// Puts the long face's report in its target's place, or removes it, and
// says so when it did not replace the target.
void SettleReport(RunState& run) {
  const bool finished = run.areas_finished && !run.final_message_printed && StopSignal() == 0;
  bool failed = false;
  std::string line = SettleReplacedReport(run, finished, &failed);
  if (line.empty()) return;
  WriteStraight(run, (run.console_line_open ? kCrLf : "") + line);
  run.console_line_open = false;
  if (failed) run.failure_noted = true;
}

}  // namespace

void ShowUsage(RunState& run, bool with_long_options) {
  run.usage_shown = true;
  for (const char* line : kUsageLines) PrintMessage(run, std::string(line) + kCrLf);
  if (with_long_options) {
    PrintMessage(run, kCrLf);
    std::string lead = kLongOptionsHead;
    for (const std::string& line : LongOptionUsageLines()) {
      PrintMessage(run, lead + line + kCrLf);
      lead.assign(lead.size(), ' ');
    }
  }
  QuitRun(run);
}

void ShowVersion(RunState& run) {
  run.usage_shown = true;
  PrintMessage(run, kVersionLines);
  QuitRun(run);
}

std::string PlainCause(const Failure& failure) {
  for (const PlainWords& plain : kPlainCauses) {
    if (plain.host_error == failure.host_error) return plain.words;
  }
  return FailureCause(failure);
}

std::string UnrecoverableMessage(int condition) {
  return FillIn(kUnrecoverable, {ConditionNumberText(condition)});
}

void EndRun(RunState& run, const RunEnded& how) {
  if (how.failure) PrintFinalMessage(run, how.failure);
  if (StopSignal() != 0) PrintInterrupted(run);
  CloseWhileEnding(run, run.board.area_list_channel);
  EndListingWhileEnding(run);
  CloseWhileEnding(run, run.report_file);
  CloseWhileEnding(run, run.database.database_channel);
  for (int number = 1; number <= kMaxChannel; ++number) {
    if (number != run.console_channel) CloseWhileEnding(run, number);
  }
  if (Failure failure = CloseChangeLog(run, run.change_log)) {
    NoteEndingFailure(run, RunEnded{failure});
  }
  // Every file is closed and the report whole before the summaries say how
  // the run went; a stop signal while they are shown still keeps the old
  // report, as one during any other step of the run would.
  const bool whole_run = !run.final_message_printed && StopSignal() == 0;
  if (run.summary_due && whole_run) WriteStraight(run, AreaSummaryLine(run.tally));
  if (run.long_options.given && run.areas_finished && whole_run) {
    WriteStraight(run, ClosingSummaryLine(run.tally, run.steady_clock() - run.started_at));
  }
  SettleReport(run);
  CloseWhileEnding(run, run.console_channel);
  CloseJournal(run, run.journal);
  CloseAreaDirectory(run, &run.area_directory);
  if (run.board.directory_fd >= 0) {
    run.host->Close(run.board.directory_fd);  // the lock goes with it
  }
  run.board.directory_fd = -1;
  if (run.board.anchor_fd >= 0) run.host->Close(run.board.anchor_fd);
  run.board.anchor_fd = -1;
  run.names.SetAnchor(kAnchorDrive, -1);
}

}  // namespace kordelan
