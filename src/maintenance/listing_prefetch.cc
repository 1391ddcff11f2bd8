// The prefetch of listing entries ahead of the lookups: two steps apart, as
// a slot must be in before the entry it points to can be asked for. A key
// guessed wrong (a name the DOS rules shorten) costs one wasted fetch.
#include "maintenance/listing_prefetch.h"

#include <algorithm>

#include "common/dos_names.h"
#include "maintenance/size_update.h"

namespace kordelan {

ListingPrefetch::ListingPrefetch(RunContext& run, const std::vector<FileRecord>& records,
                                 const std::string& prefix)
    : records_(records), directory_(LookupDirectoryOf(run, records, prefix)) {
  if (!directory_ || directory_->listing.winners == nullptr) return;
  winners_ = directory_->listing.winners;
  for (size_t index = 0; index < std::min(records.size(), kSlotDistance); ++index) {
    hashes_[index] = winners_->PrefetchSlot(KeyOf(index));
  }
}

void ListingPrefetch::Before(size_t index) {
  if (winners_ == nullptr) return;
  if (index + kSlotDistance < records_.size()) {
    hashes_[index % kSlotDistance] = winners_->PrefetchSlot(KeyOf(index + kSlotDistance));
  }
  if (index + kRecordDistance < records_.size()) {
    winners_->PrefetchRecord(hashes_[(index + kRecordDistance) % kSlotDistance]);
  }
}

std::string ListingPrefetch::KeyOf(size_t index) const {
  return DosCapitals(OpenableLookupName(records_[index]));
}

}  // namespace kordelan
