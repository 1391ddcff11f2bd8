// CHAIN.TXT and DIRS.DAT: the data directory and the board's area list, read
// once at the start of the run and kept for all of it.
#include "boarddata/board_paths.h"

#include <algorithm>
#include <cstdint>

#include "hostfs/host_drives.h"
#include "hostfs/host_peek.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kChainNotOpened[] = "ERROR - Unable to find and/or open CHAIN.TXT!  Exiting...\r\n";
// After it, when the working directory is a WWIV 5 board's root.
constexpr char kWwiv5Hint[] = "This looks like a WWIV 5 board: try 'kordelan --board=.'\r\n";
constexpr char kWwiv5Config[] = "config.json";
// The first halves of stop messages, whose "Exiting..." is printed apart.
constexpr char kAreaListNotOpened[] = "Unable to find and/or open {}DIRS.DAT!  ";
constexpr char kAreaListUnreadable[] = "ERROR - Unable to correctly read {}DIRS.DAT!\r\n";
constexpr char kReadingAreaList[] = "Reading {}DIRS.DAT...\r\n\r\n";
constexpr char kAreaListModified[] =
    "ERROR - DIRS.DAT structure has been modified or is incompatible!\r\n";
constexpr char kUnableToProceed[] = "Unable to proceed.  Exiting...\r\n";
constexpr char kHostSeparator = '/';
constexpr char kDriveEnd[] = ":";

}  // namespace

void ReadChainFile(RunContext& run, BoardData& board) {
  int chain = LowestFreeChannel(run.io);
  if (OpenChannel(run.io, "I", chain, kChainFile) != 0) {
    PrintMessage(run, kChainNotOpened);
    if (IdentifyHostFile(*run.host, run.names, kWwiv5Config)) PrintMessage(run, kWwiv5Hint);
    QuitRun(run);
  }
  for (int line = 1; line < kDataDirectoryLine; ++line) ReadLine(run.io, chain);
  std::string line = ReadLine(run.io, chain);
  run.store.HoldText(HeldText::DataDirectory, line);
  board.data_directory = line;
  // A directory named by CHAIN.TXT is both shown and opened under the same text, unlike one taken
  // by TakeDataDirectory.
  board.data_path = line;
  CloseChannel(run.io, chain);
}

bool TakeDataDirectory(RunContext& run, const std::string& host_path, BoardData& board) {
  int fd = -1;
  // A true result here means the open failed; `board` and the anchor drive are then still
  // unchanged.
  if (run.names.OpenHostDirectory(host_path, &fd)) return false;
  run.names.SetAnchor(kAnchorDrive, fd);
  board.anchor_fd = fd;
  board.data_directory =
      host_path.back() == kHostSeparator ? host_path : host_path + kHostSeparator;
  // File names are appended straight to this prefix, so DIRS.DAT becomes "\x01:DIRS.DAT" and is
  // looked up through the anchor set above.
  board.data_path = std::string(1, kAnchorDrive) + kDriveEnd;
  run.store.HoldText(HeldText::DataDirectory, board.data_directory);
  return true;
}

void LoadAreaList(RunContext& run, BoardData& board) {
  const std::string path = JoinText({board.data_path, kAreaListFile});
  if (ProbeFile(run.io, path) == 0) {
    // Messages name `data_directory`, since `data_path` may be the anchor drive, whose control
    // character means nothing to a user.
    PrintMessage(run, FillIn(kAreaListNotOpened, {board.data_directory}));
    PrintMessage(run, std::string(kExiting) + kCrLf);
    QuitRun(run);
  }
  PrintMessage(run, FillIn(kReadingAreaList, {board.data_directory}));

  std::optional<int64_t> length =
      OpenBoardRecordFile(run.io, path, kAreaRecordSize, &board.area_list_channel);
  if (length) {
    board.area_count = static_cast<int>(std::min<int64_t>(*length / kAreaRecordSize, INT32_MAX));
  }
  // The missing length is tested first, so it is never dereferenced. The size must be a whole
  // number of 141-byte records: 1410 bytes give 10 areas, while 1420 leave 10 bytes over and end
  // the run. An empty file passes with no areas.
  if (!length || *length % kAreaRecordSize != 0) {
    PrintMessage(run, kAreaListModified);
    PrintMessage(run, kUnableToProceed);
    QuitRun(run);
  }
  // Reached only with a length, which relies on QuitRun not returning. The table gets its size
  // before the loop, which reads straight into its elements.
  SizeRecordTable(board.area_table, *length / kAreaRecordSize);

  for (int i = 1; i <= board.area_count; ++i) {
    // Records count from 1 and the table from 0, so record 1 lands in `area_table[0]`.
    if (ReadRecord(run.io, board.area_list_channel, i, board.area_table[i - 1].data(),
                   kAreaRecordSize) != 0) {
      PrintMessage(run, FillIn(kAreaListUnreadable, {board.data_directory}));
      PrintMessage(run, std::string(kExiting) + kCrLf);
      QuitRun(run);
    }
  }
}

}  // namespace kordelan
