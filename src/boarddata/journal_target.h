// A journal entry's target as its replay finds it: what of the file the
// entry is judged by, read from an open descriptor, and the writes that
// finish the entry there. Shared by the recovery at the start of a run and
// by the guard that finishes an entry when the run is killed.
#ifndef BOARDDATA_JOURNAL_TARGET_H_
#define BOARDDATA_JOURNAL_TARGET_H_

#include <cstdint>
#include <string>

#include "boarddata/journal_entry.h"
#include "hostfs/host.h"
#include "hostfs/host_peek.h"

namespace kordelan {

// What a target holds now, as far as its entry is judged by it.
struct TargetNow {
  FileIdentity identity;
  uint64_t length = 0;
  std::string lead;    // its first LeadWidth(entry) bytes
  std::string region;  // as MayFinishEntry takes it
};

// Reads what `entry` is judged by from the file open on `fd`: 0, or the
// host error (EIO for a file too short to hold the lead, or a SameLength
// entry's region; a NewLength entry's region is what there is from its
// offset to the end, and none at all when the file ends before it).
int ReadTargetNow(Host& host, int fd, const JournalEntry& entry, TargetNow* now);

// True iff the target read as `now` may take the new bytes of `entry`
// (MayFinishEntry).
bool MayFinishOn(const JournalEntry& entry, const TargetNow& now);

// Finishes `entry` in the file open on `fd`, which holds `now`: writes the
// new bytes unless they are there whole, cuts a NewLength entry's file to
// its new length, and flushes it. 0, or the host error, with `*call` the
// call that met it.
int FinishTarget(Host& host, int fd, const JournalEntry& entry, const TargetNow& now,
                 const char** call);

}  // namespace kordelan

#endif  // BOARDDATA_JOURNAL_TARGET_H_
