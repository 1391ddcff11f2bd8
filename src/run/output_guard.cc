// Each output's place against the board's files, as the board's case-blind
// lookup sees them, and against the run's other outputs.
#include "run/output_guard.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_look_ahead.h"
#include "hostfs/output_place.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kReportIsBoardFile[] = "ERROR - Report file '{}' is a board file!  Exiting...\r\n";
constexpr char kMissingListIsBoardFile[] =
    "ERROR - Missing list '{}' is a board file!  Exiting...\r\n";
constexpr char kOrphanListIsBoardFile[] =
    "ERROR - Orphans list '{}' is a board file!  Exiting...\r\n";
constexpr char kDuplicatesListIsBoardFile[] =
    "ERROR - Duplicates list '{}' is a board file!  Exiting...\r\n";
constexpr char kChangeLogIsBoardFile[] = "ERROR - Change log '{}' is a board file!  Exiting...\r\n";
constexpr char kGivenForTwoOutputs[] = "ERROR - '{}' is given for two outputs!  Exiting...\r\n";

// One output of the run, as it was given.
struct Output {
  std::string path;
  bool host_path;  // a host path taken as written; else a board name
  const char* refusal;
  std::optional<OutputPlace> place;
};

// The outputs in the order they are judged: the lists, then the report.
std::vector<Output> OutputsOf(const RunState& run) {
  std::vector<Output> outputs;
  if (run.long_options.missing_file) {
    outputs.push_back({*run.long_options.missing_file, true, kMissingListIsBoardFile, {}});
  }
  if (run.long_options.orphans_file) {
    outputs.push_back({*run.long_options.orphans_file, true, kOrphanListIsBoardFile, {}});
  }
  if (run.long_options.duplicates_file) {
    outputs.push_back({*run.long_options.duplicates_file, true, kDuplicatesListIsBoardFile, {}});
  }
  if (run.long_options.changes) {
    outputs.push_back({*run.long_options.changes, true, kChangeLogIsBoardFile, {}});
  }
  if (run.options.report_requested && !run.options.report_path.empty()) {
    outputs.push_back(
        {run.options.report_path, run.long_options.report.has_value(), kReportIsBoardFile, {}});
  }
  return outputs;
}

// True iff `place` is the data directory or lies anywhere below it.
bool IsInDataDirectory(const OutputPlace& place, const BoardNames& board) {
  if (!board.data_directory) return false;
  return place.directory == *board.data_directory ||
         std::find(place.above.begin(), place.above.end(), *board.data_directory) !=
             place.above.end();
}

// True iff writing `output` would replace or shadow a board file.
bool TakesBoardFile(const Output& output, const BoardNames& board,
                    const std::vector<FileIdentity>& board_files) {
  const OutputPlace& place = *output.place;
  if (place.file &&
      std::find(board_files.begin(), board_files.end(), *place.file) != board_files.end()) {
    return true;
  }
  for (const OutputPlace& board_place : board.places) {
    if (IsSameEntry(place, board_place)) return true;
  }
  return output.host_path && IsInDataDirectory(place, board);
}

// True iff two outputs would write one file.
bool IsOneFile(const OutputPlace& a, const OutputPlace& b) {
  return IsSameEntry(a, b) || (a.file && b.file && *a.file == *b.file);
}

[[noreturn]] void RefuseOutput(RunState& run, const char* refusal, const std::string& path) {
  PrintMessage(run, FillIn(refusal, {path}));
  QuitRun(run);
}

}  // namespace

void GuardOutputs(RunState& run) {
  std::vector<Output> outputs = OutputsOf(run);
  if (outputs.empty()) return;
  std::optional<std::string> data_path;
  if (run.board.anchor_fd >= 0) data_path = run.board.data_path;
  const BoardNames board = LookAheadBoardNames(run, data_path);
  const std::vector<FileIdentity> board_files =
      LookAheadBoardFiles(run, data_path, run.long_options.backup);
  for (Output& output : outputs) {
    output.place = output.host_path ? PlaceOfHostPath(*run.host, run.names, output.path)
                                    : PlaceOfBoardName(*run.host, run.names, output.path);
    if (!output.place) continue;  // no file can be made there: its open says so
    if (TakesBoardFile(output, board, board_files)) RefuseOutput(run, output.refusal, output.path);
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (outputs[i].place && outputs[j].place && IsOneFile(*outputs[i].place, *outputs[j].place)) {
        RefuseOutput(run, kGivenForTwoOutputs, outputs[i].path);
      }
    }
  }
}

}  // namespace kordelan
