// The speed tricks of the lookups and the run, each a second path beside a
// plain one that gives the same bytes. A benchmark build can turn each off
// alone (KORDELAN_SPEED_OFF=name,name...) to measure what it earns; in every
// other build each is simply on, and the test for it costs nothing.
#ifndef HOSTFS_SPEED_SWITCHES_H_
#define HOSTFS_SPEED_SWITCHES_H_

namespace kordelan {

enum class SpeedTrick {
  ListingPrefetch,  // on one thread, the listing entries of lookups ahead fetched early
  MemoryPrefetch,   // __builtin_prefetch of hash slots, names and the threads' slots
  KeptFreeMemory,   // mallopt keeps freed memory for the next area
  LengthBySeek,     // a listed regular file's length from a seek, not an fstat
};

#ifdef KORDELAN_SPEED_SWITCHES
// True unless KORDELAN_SPEED_OFF names `trick` (its name as above, in any
// case), read once.
bool IsTrickOn(SpeedTrick trick);
#else
constexpr bool IsTrickOn(SpeedTrick) { return true; }
#endif

}  // namespace kordelan

#endif  // HOSTFS_SPEED_SWITCHES_H_
