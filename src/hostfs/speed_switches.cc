// The benchmark build's reading of KORDELAN_SPEED_OFF; nothing in any other
// build.
#include "hostfs/speed_switches.h"

#ifdef KORDELAN_SPEED_SWITCHES

#include <strings.h>

#include <cstdlib>
#include <string>

namespace kordelan {

namespace {

// Indexed by the value of SpeedTrick, so the names stand in the enum's order; a trick added there
// needs its name here at the same place.
constexpr const char* kTrickNames[] = {"ListingPrefetch", "MemoryPrefetch", "KeptFreeMemory",
                                       "LengthBySeek"};
constexpr int kTricks = sizeof kTrickNames / sizeof kTrickNames[0];

struct TricksOff {
  bool off[kTricks] = {};
  TricksOff() {
    const char* value = std::getenv("KORDELAN_SPEED_OFF");
    if (value == nullptr) return;
    std::string names = value;
    size_t start = 0;
    // An empty value or a trailing comma gives one last empty name, which matches no trick; end +
    // 1 then passes the size and ends the loop.
    while (start <= names.size()) {
      size_t end = names.find(',', start);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(start, end - start);
      for (int i = 0; i < kTricks; ++i) {
        if (::strcasecmp(name.c_str(), kTrickNames[i]) == 0) off[i] = true;
      }
      start = end + 1;
    }
  }
};

}  // namespace

bool IsTrickOn(SpeedTrick trick) {
  // Built at the first call, so later changes to the environment are not seen.
  static const TricksOff tricks;
  return !tricks.off[static_cast<int>(trick)];
}

}  // namespace kordelan

#endif  // KORDELAN_SPEED_SWITCHES
