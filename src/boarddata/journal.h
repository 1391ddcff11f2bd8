// The run's write-ahead journal, KORDELAN.JNL beside DIRS.DAT. Before a
// region of an area's .DIR is written in place, the region's old and new
// bytes and what identifies the file reach the journal and the medium; once
// the .DIR is on the medium too, the entry is dropped. At the start of every
// run, what an interrupted run left is finished or, when the file has changed
// since, kept and its area left alone.
#ifndef BOARDDATA_JOURNAL_H_
#define BOARDDATA_JOURNAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/write_guard.h"
#include "hostfs/host_peek.h"
#include "runtime/run_context.h"

namespace kordelan {

struct Journal {
  int directory_fd = -1;       // the data directory, open for reading (the lock's), or -1
  std::string data_directory;  // the data directory's text, as the run names it ("C:\DATA\")
  std::string path;            // the journal's name as the run names the data directory
  int fd = -1;                 // the journal, once opened
  uint64_t version = 0;        // what the open journal's file header says
  bool created = false;        // this run made the file: its entry is flushed with the first write
  bool unavailable = false;    // no journal can be made: regions are written as they are
  uint64_t kept_end = 0;       // entries of earlier runs that are kept end here
  // The file's bytes end here: this run's entries are retired in place, not
  // cut off, so that the file keeps its blocks from one area to the next.
  uint64_t written_end = 0;
  // This run's last entry is not cut off: its .DIR may hold part of a write
  // that only the entry can finish, so the journal stays for the next run.
  bool entry_pending = false;
  std::vector<std::string> held;  // their files' expanded names: this run leaves them alone
  // KORDELAN.JNL is a file this program did not make: the run stopped
  // before any board file was written, and the file is left as it is.
  bool refused = false;
  int finished = 0;  // entries of earlier runs this run finished (or would finish)
  // The guard that finishes an entry should the run be killed during its
  // write, or null for a run without one.
  WriteGuard* guard = nullptr;
};

// What JournalRegionWrite returns when the run's guard has ended: the entry
// is cut back and nothing may be written.
constexpr int kGuardEnded = -1;

// Finishes or keeps what an earlier run left in the journal of
// `data_directory` (open on `directory_fd`; without it there is no journal),
// printing one line for each entry it finds whole, and prepares `journal`
// for this run. The journal is opened and made only in that directory and
// never through a link; a KORDELAN.JNL that is a link, no regular file, a
// file of several links, one owned by neither the running user nor the
// directory's owner, or one that does not begin as a journal stops the run
// with one line, before any board file is written. A host failure while finishing an entry
// ends the run (the journal stays for the next run). With `dry_run`, says
// what it would do and writes nothing; the journal is then left as it is.
// Each entry's .DIR is finished under the board's lock, waited for up to
// `lock_wait_seconds`, and in the hands of `journal->guard` (kept from
// before) while it is written; one the board holds throughout keeps its
// entry. A guard that has ended stops the run with one line.
void RecoverJournal(RunContext& run, const std::string& data_directory, int directory_fd,
                    Journal* journal, bool dry_run, int lock_wait_seconds);

// True iff the file of the expanded name `expanded` ("C:\DATA\A.DIR") is
// named by an entry this run keeps. An entry names its .DIR by its file name
// in the data directory, as its replay finds it: a run holds (and finishes)
// the entry of the file of that name in its own data directory, whether the
// run that wrote it named the directory by CHAIN.TXT or by --data-dir.
bool IsHeldByJournal(const Journal& journal, const std::string& expanded);

// Enters the write of `new_bytes` over `old_bytes` (as long) at `offset` of the .DIR
// open on random channel `number` into the journal, flushes it and hands
// the .DIR to the guard: no failure, or the failure (kGuardEnded when the
// guard is gone), the .DIR then untouched. Without a journal (none can be
// made), no failure at once.
Failure JournalRegionWrite(RunContext& run, Journal& journal, int number, int64_t offset,
                           std::string_view old_bytes, std::string_view new_bytes);

// Enters the write that gives the file open on `fd` (a board file the
// caller holds under the board's lock; `target_name` its expanded name,
// "C:\DATA\A.EXT", replayed by its file name in the data directory) the
// tail `new_tail` from byte `offset` on in place of `old_tail`, the file
// then offset + new_tail.size() bytes long, into the journal; flushes it
// and hands the file to the guard. No failure; kDatabaseChanged when the
// file is not offset + old_tail.size() bytes long; kGuardEnded when the
// guard is gone; or the failure: the file is untouched then. Without a
// journal (none can be made), no failure at once. The caller then writes
// the tail, cuts the file to its new length, flushes it (FlushJournaledFile)
// and retires the entry (RetireRegionEntry).
Failure JournalTailWrite(RunContext& run, Journal& journal, int fd, const std::string& target_name,
                         int64_t offset, std::string_view old_tail, std::string_view new_tail);

// Flushes the journaled file open on `fd` (named `target_name`): no
// failure, or the failure.
Failure FlushJournaledFile(RunContext& run, const std::string& target_name, int fd);

// After the journaled region was written in place (or put back): flushes the
// .DIR and retires the entry: no failure, or the failure.
Failure SettleRegionWrite(RunContext& run, Journal& journal, int number);
// The two halves of SettleRegionWrite: the .DIR's flush, and the entry's
// retirement once the .DIR is on the medium, each as SettleRegionWrite.
Failure FlushRegionTarget(RunContext& run, Journal& journal, int number);
Failure RetireRegionEntry(RunContext& run, Journal& journal);

// At every end of the run: closes the journal and, when it holds no entry,
// removes it; else cuts it back to the entries it holds. Failures change
// nothing.
void CloseJournal(RunContext& run, Journal& journal);

}  // namespace kordelan

#endif  // BOARDDATA_JOURNAL_H_
