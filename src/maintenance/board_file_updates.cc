// An .ext or allow.dat changed as a whole: read under the lock, its new
// bytes computed from the old, written through the journal, and read again
// when a writer that ignores the lock changed it meanwhile.
#include "maintenance/board_file_updates.h"

#include <cstring>
#include <functional>

#include "boarddata/allow_list.h"
#include "boarddata/extended_descriptions.h"
#include "boarddata/journal_format.h"
#include "boarddata/small_board_file.h"
#include "hostfs/conditions.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kInUse[] = "ERROR - {} is in use by the board; it is left as it was.\r\n";
constexpr char kHeld[] = "ERROR - {} has an entry in KORDELAN.JNL; it is left as it was.\r\n";
constexpr char kTooLarge[] = "ERROR - {} is too large to change; it is left as it was.\r\n";
constexpr char kKeepsChanging[] = "ERROR - {} keeps changing; it is left as it was.\r\n";
constexpr char kChangedWhileWritten[] =
    "ERROR - {} changed while it was written; its other writer's bytes are kept.\r\n";
// A file that a writer which ignores the lock changes under the run is
// read again at most this many times.
constexpr int kMostRereads = 3;

// The new bytes of a file from its old ones (empty for a missing file).
using FileChange = std::function<std::string(const std::string& old_bytes)>;

// Prints the line of `refusal` for the file `name`, on a line of its own.
void PrintRefusal(RunContext& run, const char* refusal, const std::string& name) {
  PrintMessage(run, (run.console_line_open ? std::string(kCrLf) : "") + FillIn(refusal, {name}));
}

// Reads the file `name`, changes it and writes it when its bytes change.
BoardFileUpdate UpdateSmallFile(RunContext& run, Journal& journal, const std::string& name,
                                LockDeadline deadline, const FileChange& change,
                                DatabaseBackups* backups) {
  for (int reread = 0; reread <= kMostRereads; ++reread) {
    SmallBoardFile file;
    if (Failure failure = ReadSmallBoardFile(run, journal, name, deadline, &file)) {
      Raise(std::move(failure));
      return BoardFileUpdate::LeftAlone;
    }
    const char* refusal = file.state == SmallFileState::InUse           ? kInUse
                          : file.state == SmallFileState::HeldByJournal ? kHeld
                          : file.state == SmallFileState::TooLarge      ? kTooLarge
                                                                        : nullptr;
    if (refusal != nullptr) {
      CloseSmallBoardFile(run, file);
      PrintRefusal(run, refusal, name);
      return BoardFileUpdate::LeftAlone;
    }
    const std::string new_bytes = change(file.bytes);
    if (new_bytes == file.bytes) {
      CloseSmallBoardFile(run, file);
      return BoardFileUpdate::Done;
    }
    if (backups != nullptr && file.state == SmallFileState::Read) {
      const std::string directory =
          journal.path.substr(0, journal.path.size() - std::strlen(kJournalFile));
      BackUpSmallFile(run, *backups, journal.directory_fd, directory, file.name, file.fd,
                      file.bytes);
    }
    const SmallFileWrite written = WriteSmallBoardFile(run, journal, file, new_bytes);
    CloseSmallBoardFile(run, file);
    switch (written) {
      case SmallFileWrite::Written: return BoardFileUpdate::Done;
      case SmallFileWrite::GuardEnded: return BoardFileUpdate::GuardEnded;
      case SmallFileWrite::ChangedDuringWrite:
        PrintRefusal(run, kChangedWhileWritten, name);
        return BoardFileUpdate::LeftAlone;
      case SmallFileWrite::ChangedBeforeWrite: break;
    }
  }
  PrintRefusal(run, kKeepsChanging, name);
  return BoardFileUpdate::LeftAlone;
}

// The worse of two outcomes.
BoardFileUpdate Worse(BoardFileUpdate a, BoardFileUpdate b) { return a > b ? a : b; }

}  // namespace

BoardFileUpdate DropExtendedEntries(RunContext& run, Journal& journal, BoardFileChanges& changes,
                                    LockDeadline deadline) {
  if (changes.extended_dropped.empty()) return BoardFileUpdate::Done;
  auto drop = [&](const std::string& old_bytes) {
    ExtendedDescriptions descriptions = DecodeExtendedDescriptions(old_bytes);
    if (DropExtendedDescriptions(&descriptions, changes.extended_dropped) == 0) return old_bytes;
    return EncodeExtendedDescriptions(descriptions);
  };
  const BoardFileUpdate outcome =
      UpdateSmallFile(run, journal, changes.extended_file, deadline, drop, changes.backups);
  if (outcome == BoardFileUpdate::LeftAlone) changes.left_alone = true;
  return outcome;
}

BoardFileUpdate AddBoardFileEntries(RunContext& run, Journal& journal, BoardFileChanges& changes,
                                    LockDeadline deadline) {
  BoardFileUpdate outcome = BoardFileUpdate::Done;
  if (!changes.extended_added.empty()) {
    auto add = [&](const std::string& old_bytes) {
      ExtendedDescriptions descriptions = DecodeExtendedDescriptions(old_bytes);
      for (const auto& [name, text] : changes.extended_added) {
        PutExtendedDescription(&descriptions, name, text);
      }
      return EncodeExtendedDescriptions(descriptions);
    };
    outcome = UpdateSmallFile(run, journal, changes.extended_file, deadline, add, changes.backups);
    if (outcome == BoardFileUpdate::GuardEnded) return outcome;
  }
  if (changes.allow && (!changes.allow_added.empty() || !changes.allow_removed.empty())) {
    auto enter = [&](const std::string& old_bytes) {
      AllowList list = DecodeAllowList(old_bytes);
      for (const std::string& name : changes.allow_removed) RemoveAllowName(&list, name);
      for (const std::string& name : changes.allow_added) InsertAllowName(&list, name);
      return EncodeAllowList(list);
    };
    outcome = Worse(outcome, UpdateSmallFile(run, journal, kAllowFile, deadline, enter, nullptr));
  }
  if (outcome == BoardFileUpdate::LeftAlone) changes.left_alone = true;
  return outcome;
}

}  // namespace kordelan
