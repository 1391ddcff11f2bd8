// Start-up of the run: takes the long options and the command text, opens
// the console, answers the usage request, prints the banner, judges whether
// there is anything to do, takes the data directory and the lock, opens the
// report file and checks the area option and the list file.
#include "run/startup.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "boarddata/board_config.h"
#include "boarddata/board_lock.h"
#include "boarddata/board_look_ahead.h"
#include "boarddata/board_nodes.h"
#include "boarddata/board_owner.h"
#include "boarddata/board_paths.h"
#include "boarddata/dirs_json.h"
#include "hostfs/host_peek.h"
#include "run/change_log.h"
#include "run/console.h"
#include "run/long_options.h"
#include "run/options.h"
#include "run/output_guard.h"
#include "runtime/code_page.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kConsoleDevice[] = "CONS:";
constexpr char kNothingToDo[] = "KORDELAN:  Nothing to do!!!";
constexpr char kNoReportFile[] =
    "ERROR = /R option used, but no output file specified!  Exiting...";
constexpr char kReportNotOpened[] = "ERROR - Unable to open report file for output!  Exiting...";
constexpr char kReportPathNotOpened[] =
    "ERROR - Unable to open report file '{}' for output: {}!  Exiting...\r\n";
constexpr char kChangeLogNotOpened[] =
    "ERROR - Unable to open change log '{}': {}!  Exiting...\r\n";
constexpr char kUserOnline[] =
    "A user is online on node {}: an area that node saves after this run keeps every record, "
    "not the new order.\r\n";
constexpr char kUsersOnline[] =
    "Users are online on nodes {}: an area those nodes save after this run keeps every record, "
    "not the new order.\r\n";
constexpr char kBoardConfigRefused[] = "ERROR - Unable to use '{}': {}!  Exiting...\r\n";
constexpr char kDataDirectoryNotOpened[] =
    "ERROR - Unable to open data directory '{}'!  Exiting...\r\n";
constexpr char kBoardBusy[] = "ERROR - Another run is working on this board!  Exiting...";
constexpr char kNoAreaName[] = "ERROR - /F= option used, but no filename specified!  Exiting...";
constexpr char kNoListFile[] = "ERROR - /F=@ option used, but no list file specified!  Exiting...";
// The first half of a stop message, whose "Exiting..." is printed apart.
constexpr char kListFileNotOpened[] = "ERROR - Unable to open list file '{}'!  ";
constexpr char kListOption[] = "/F=@";
constexpr char kBareListPrefix[] = "@";
constexpr int kIdleLimit = 3;
constexpr char kNoCodePageConverter[] =
    "ERROR - The C library cannot convert IBM437 to UTF-8 for --format!";
constexpr char kOwnerIdsRefused[] =
    "ERROR - Unable to take the user and group ids of the board's owner!  Exiting...";
constexpr char kNewSinceUnplaced[] =
    "ERROR - Option '--new-since' names a day the local time zone cannot place!";
constexpr char kOptionsHint[] = "Type 'kordelan --help' for a list of the options.";

void TakeCommand(RunState& run, const std::vector<std::string>& words) {
  run.command_text = TakeCommandText(words, run.environment);
  if (run.command_text.size() > kMaxTextLength) RaiseUnrecoverable(kIllegalFunctionCall);
  run.store.HoldText(HeldText::CommandText, run.command_text);
  run.options = TakeRunOptions(run.command_text);
}

void OpenConsole(RunState& run) {
  run.console_channel = LowestFreeChannel(run.io);
  OpenChannel(run.io, "O", run.console_channel, kConsoleDevice);
}

// Prints the line that refuses an option of the command line and the hint,
// and ends the run before anything but the console is opened.
[[noreturn]] void RefuseOption(RunState& run, const std::string& refusal) {
  OpenConsole(run);
  PrintMessage(run, refusal + kCrLf + kOptionsHint + kCrLf);
  QuitRun(run);
}

// The earliest upload time --new-since lets the report show, from the
// run's clock; a day the host cannot place refuses the option.
void TakeNewSince(RunState& run) {
  run.new_since_limit = NewSinceLimit(run.long_options.new_since_value, run.clock());
  if (!run.new_since_limit) RefuseOption(run, kNewSinceUnplaced);
}

// True iff the report in `format` holds texts converted from code page 437:
// a document, but for FILES.BBS lines, which keep its bytes.
bool NeedsCodePageConverter(ListingFormat format) {
  return IsDocumentFormat(format) && format != ListingFormat::FilesBbs;
}

// Takes the data directory that --data-dir names; one that cannot be opened
// as a directory ends the run before anything else is opened.
void TakeGivenDataDirectory(RunState& run, const std::string& host_path) {
  if (TakeDataDirectory(run, host_path, run.board)) return;
  PrintMessage(run, FillIn(kDataDirectoryNotOpened, {host_path}));
  QuitRun(run);
}

// Takes the WWIV 5 board at `root` (--board): the data directory its
// config.json names, and its root for the areas' relative paths. A
// config.json that cannot be used ends the run with one line.
void TakeBoard(RunState& run, const std::string& root) {
  BoardConfig config;
  std::string cause;
  if (!ReadBoardConfig(run, root, &config, &cause)) {
    PrintMessage(run,
                 FillIn(kBoardConfigRefused, {BoardRootPrefix(root) + kBoardConfigFile, cause}));
    QuitRun(run);
  }
  run.board.area_root = BoardRootPrefix(root);
  run.board_name = config.system_name;
  run.sysop_name = config.sysop_name;
  TakeGivenDataDirectory(run, config.data_directory);
}

// "2", "2 and 3", "2, 3 and 5".
std::string JoinNodes(const std::vector<std::string>& nodes) {
  std::string text = nodes.front();
  for (size_t i = 1; i < nodes.size(); ++i)
    text += (i + 1 == nodes.size() ? " and " : ", ") + nodes[i];
  return text;
}

void StopIfIdle(RunState& run) {
  int idle_count = 0;
  if (run.options.no_sort) ++idle_count;
  if (run.options.no_size) ++idle_count;
  if (!run.options.report_requested) ++idle_count;
  // Long options that are work of their own: the areas are taken for them.
  const bool work_asked = run.long_options.add_orphans || run.long_options.duplicates;
  if (idle_count == kIdleLimit && !work_asked) {
    PrintMessage(run, std::string(kNothingToDo) + kCrLf);
    QuitRun(run);
  }
}

// The run's local date, YYYY-MM-DD.
std::string RunDate(const RunState& run) {
  const time_t now = run.clock();
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return "";
  char text[sizeof "YYYY-MM-DD"];
  return std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0 ? "" : text;
}

// The last name of the data directory `path` ("DATA\\", "data/"), or "".
std::string LastName(const std::string& path) {
  const size_t end = path.find_last_not_of("\\/");
  if (end == std::string::npos) return "";
  const size_t separator = path.find_last_of("\\/:", end);
  const size_t start = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(start, end + 1 - start);
}

// What the listing's opening names: the board's systemname under --board,
// else its data directory's name, and the run's date.
ListingTitle ListingTitleOf(RunState& run) {
  ListingTitle title;
  title.date = RunDate(run);
  if (!run.board_name.empty()) {
    title.board_name = run.board_name;
  } else if (run.board.anchor_fd >= 0) {
    title.board_name = LastName(run.board.data_directory);
  } else if (std::optional<std::string> data_directory = PeekDataDirectory(run)) {
    title.board_name = Utf8FromCp437(LastName(*data_directory));
  }
  return title;
}

void OpenReportFile(RunState& run) {
  if (!run.options.report_requested) return;
  run.store.HoldText(HeldText::ReportPath, run.options.report_path);
  if (run.options.report_path.empty()) {
    PrintMessage(run, std::string(kNoReportFile) + kCrLf);
    QuitRun(run);
  }
  int number = LowestFreeChannel(run.io);
  if (run.long_options.report) {
    const std::optional<BoardOwner> owner = BoardOwnerToBe(run, run.working_fd);
    if (Failure failure = OpenReplacedReport(run, number, run.options.report_path, owner)) {
      PrintMessage(run,
                   FillIn(kReportPathNotOpened, {run.options.report_path, PlainCause(failure)}));
      QuitRun(run);
    }
  } else if (OpenChannel(run.io, "O", number, run.options.report_path) != 0) {
    PrintMessage(run, std::string(kReportNotOpened) + kCrLf);
    QuitRun(run);
  }
  run.report_file = number;
  if (IsDocumentFormat(run.listing.format)) run.listing.title = ListingTitleOf(run);
  BeginListing(run, number, &run.listing);
}

// Opens the change log (--changes) before any area is read: one that cannot
// be had ends the run with one line.
void OpenChangeLogFile(RunState& run) {
  if (!run.long_options.changes) return;
  const std::string& path = *run.long_options.changes;
  if (Failure failure = OpenChangeLog(run, path, &run.change_log)) {
    PrintMessage(run, FillIn(kChangeLogNotOpened, {path, PlainCause(failure)}));
    QuitRun(run);
  }
}

void CheckAreaOption(RunState& run) {
  if (!run.options.area_option) return;
  run.store.HoldText(HeldText::AreaValue, run.options.area_value);
  if (run.options.area_value.empty()) {
    PrintMessage(run, std::string(kNoAreaName) + kCrLf);
    QuitRun(run);
  }
  if (run.options.area_value == kBareListPrefix) {
    PrintMessage(run, std::string(kNoListFile) + kCrLf);
    QuitRun(run);
  }
}

void TestListFile(RunState& run) {
  run.store.HoldText(HeldText::ListPath, run.options.list_path);
  if (run.long_options.area_list) {
    int number = OpenAreaListFile(run);
    if (number == 0) StopForListFile(run);
    CloseChannel(run.io, number);
    return;
  }
  int found = ProbeFile(run.io, run.options.list_path);
  if (ContainsText(run.command_text, kListOption) && found == 0) StopForListFile(run);
}

}  // namespace

int OpenAreaListFile(RunState& run) {
  int number = LowestFreeChannel(run.io);
  if (run.long_options.area_list) {
    if (OpenHostChannel(run.io, "I", number, run.options.list_path) != 0) return 0;
    FindChannel(run.io, number)->lf_ends_lines = true;  // a list written on Linux
    return number;
  }
  return OpenChannel(run.io, "I", number, run.options.list_path) == 0 ? number : 0;
}

void LockBoard(RunState& run, const std::string& data_directory) {
  if (run.lock_settled) return;
  BoardLock lock = LockDataDirectory(run, data_directory, &run.board.directory_fd);
  if (lock == BoardLock::Busy) {
    PrintMessage(run, std::string(kBoardBusy) + kCrLf);
    QuitRun(run);
  }
  run.lock_settled = lock == BoardLock::Held;
}

std::optional<BoardOwner> BoardOwnerToBe(RunState& run, int working_fd) {
  if (::geteuid() != 0) return std::nullopt;
  BoardOwnerPlaces places;
  if (run.long_options.data_dir) places.named_data_directory = *run.long_options.data_dir;
  places.directory_fd = run.board.directory_fd;
  places.working_fd = working_fd;
  return FindBoardOwner(*run.host, places);
}

void BecomeBoardOwner(RunState& run, int working_fd) {
  std::optional<BoardOwner> owner = BoardOwnerToBe(run, working_fd);
  if (!owner || TakeOwnerIds(*owner)) return;
  PrintMessage(run, std::string(kOwnerIdsRefused) + kCrLf);
  QuitRun(run);
}

void TakeBoardAreas(RunState& run) {
  if (!run.long_options.board) return;
  if (std::optional<std::vector<AreaRecord>> areas = ReadDirsJson(run, run.board.data_path)) {
    for (const std::string& line : AreaListDifferences(run.board.area_table, *areas)) {
      PrintMessage(run, line);
    }
    run.board.area_table = std::move(*areas);
    run.board.area_count = static_cast<int>(run.board.area_table.size());
  }
  std::vector<std::string> nodes;
  for (int node : NodesWithUserOnline(run, run.board.data_path)) nodes.push_back(DigitsText(node));
  if (nodes.empty()) return;
  PrintMessage(run, FillIn(nodes.size() == 1 ? kUserOnline : kUsersOnline, {JoinNodes(nodes)}));
}

void StopForListFile(RunState& run) {
  PrintMessage(run, FillIn(kListFileNotOpened, {run.options.list_path}));
  PrintMessage(run, std::string(kExiting) + kCrLf);
  QuitRun(run);
}

void StartUp(RunState& run, const std::vector<std::string>& arguments) {
  run.long_options = TakeLongOptions(arguments);
  const LongOptions& long_options = run.long_options;
  if (!long_options.refusal.empty()) RefuseOption(run, long_options.refusal);
  TakeCommand(run, long_options.command_words);
  std::string conflict = LongOptionConflict(long_options, run.options);
  if (!conflict.empty()) RefuseOption(run, conflict);
  ApplyLongOptions(long_options, &run.options);
  if (long_options.lock_wait) run.lock_wait_seconds = LockWaitOption(*long_options.lock_wait);
  if (long_options.new_since) TakeNewSince(run);
  run.listing.format = long_options.listing_format;
  if (NeedsCodePageConverter(run.listing.format) && !CodePageConverterReady()) {
    RefuseOption(run, kNoCodePageConverter);
  }
  OpenConsole(run);
  if (long_options.help == LongHelp::Version) ShowVersion(run);
  if (long_options.help != LongHelp::None) {
    ShowUsage(run, long_options.help == LongHelp::UsageAndLongOptions);
  }
  if (run.options.help_requested) ShowUsage(run, /*with_long_options=*/false);
  PrintMessage(run, std::string(kCrLf) + kBanner + kCrLf + kCrLf);
  if (!long_options.recover) StopIfIdle(run);
  if (long_options.data_dir) TakeGivenDataDirectory(run, *long_options.data_dir);
  if (long_options.board) TakeBoard(run, *long_options.board);
  // Before the report file is touched; a board whose CHAIN.TXT cannot be
  // read yet is locked once the run has read it.
  if (run.board.anchor_fd >= 0) {
    LockBoard(run, run.board.data_path);
  } else if (std::optional<std::string> data_directory = PeekDataDirectory(run)) {
    LockBoard(run, *data_directory);
  }
  GuardOutputs(run);
  OpenReportFile(run);
  OpenChangeLogFile(run);
  CheckAreaOption(run);
  TestListFile(run);
}

}  // namespace kordelan
