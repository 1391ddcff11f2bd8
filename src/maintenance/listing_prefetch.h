// Lookups on the run's own thread, helped along: the listing entries of the
// records a few places ahead are asked of the memory before their lookups
// come to them, as a listing of a large directory is mostly out of the
// processor's caches. Only hints: no lookup finds anything else for them.
#ifndef MAINTENANCE_LISTING_PREFETCH_H_
#define MAINTENANCE_LISTING_PREFETCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/board_records.h"
#include "hostfs/host_names.h"
#include "runtime/run_context.h"

namespace kordelan {

class ListingPrefetch {
 public:
  // For the lookups of `records`, each name put behind `prefix`, in the
  // listing they will take when it is read already. The records must stay.
  ListingPrefetch(RunContext& run, const std::vector<FileRecord>& records,
                  const std::string& prefix);
  // Called before the lookup of record `index`, for each in order.
  void Before(size_t index);

 private:
  // A listing no larger stays in the processor's caches from one lookup to
  // the next: it is asked for nothing.
  static constexpr size_t kCachedListingBytes = 256 << 10;
  static constexpr size_t kSlotDistance = 16;   // records ahead whose slots are asked for
  static constexpr size_t kRecordDistance = 8;  // records ahead whose entries are asked for

  // The key the lookup of record `index` will most likely search for: its
  // lookup name in capitals, held in `key`.
  using KeyBuffer = std::array<char, kFileNameWidth>;
  std::string_view KeyOf(size_t index, KeyBuffer* key) const;

  const std::vector<FileRecord>& records_;
  std::optional<HostNames::AheadDirectory> directory_;  // holds the listing
  const DirectoryCache::Winners* winners_ = nullptr;
  std::array<uint32_t, kSlotDistance> hashes_{};  // by record index modulo kSlotDistance
};

}  // namespace kordelan

#endif  // MAINTENANCE_LISTING_PREFETCH_H_
