// A guard process that outlives a killed run: before an area's region is
// written in place, the run hands it a duplicate of the locked .DIR's
// descriptor (and of the journal's, with where the entry lies) and takes it
// back once the entry is retired. Should the run end while the guard holds
// one (a SIGKILL, the OOM killer), the guard finishes the entry from the
// journal and only then lets the descriptor go: the board, which waits for
// the lock, never reads a torn file.
#ifndef BOARDDATA_WRITE_GUARD_H_
#define BOARDDATA_WRITE_GUARD_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kordelan {

class WriteGuard {
 public:
  WriteGuard() = default;
  // Closes the run's end: the guard then finishes what it still holds and
  // ends.
  ~WriteGuard();
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

  // Starts the guard process: false when it cannot be had. Called before
  // the run starts any thread. The guard leaves its session, ignores the
  // stop signals and keeps no descriptor of the run's but its own end.
  bool Start();

  // True iff duplicates of `database_fd` and `journal_fd` are on their way
  // to the guard (they keep the lock until it takes them), the entry for
  // the next write starting at `entry_offset` of the journal. False when it
  // has ended (or was never had): the write must not be made.
  bool Hold(int database_fd, int journal_fd, uint64_t entry_offset);

  // The entry is retired: the guard lets its duplicates go.
  void Release();

 private:
  int socket_ = -1;
  pid_t pid_ = -1;
};

// The console line of a run that stops because its guard has ended: every
// file is whole, as nothing more is written.
std::string GuardEndedLine();

}  // namespace kordelan

#endif  // BOARDDATA_WRITE_GUARD_H_
