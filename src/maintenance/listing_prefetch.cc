// The prefetch of listing entries ahead of the lookups: two steps apart, as
// a slot must be in before the entry it points to can be asked for. A key
// guessed wrong (a name the DOS rules shorten) costs one wasted fetch.
#include "maintenance/listing_prefetch.h"

#include <algorithm>

#include "hostfs/dos_names.h"
#include "maintenance/size_update.h"

namespace kordelan {

ListingPrefetch::ListingPrefetch(RunContext& run, const std::vector<FileRecord>& records,
                                 const std::string& prefix)
    : records_(records), directory_(LookupDirectoryOf(run, records, prefix)) {
  if (!directory_ || directory_->listing.winners == nullptr) return;
  if (directory_->listing.winners->footprint() <= kCachedListingBytes) return;
  winners_ = directory_->listing.winners;
  for (size_t index = 0; index < std::min(records.size(), kSlotDistance); ++index) {
    KeyBuffer key;
    hashes_[index] = winners_->PrefetchSlot(KeyOf(index, &key));
  }
}

void ListingPrefetch::Before(size_t index) {
  if (winners_ == nullptr) return;
  if (index + kSlotDistance < records_.size()) {
    KeyBuffer key;
    hashes_[index % kSlotDistance] = winners_->PrefetchSlot(KeyOf(index + kSlotDistance, &key));
  }
  if (index + kRecordDistance < records_.size()) {
    winners_->PrefetchRecord(hashes_[(index + kRecordDistance) % kSlotDistance]);
  }
}

std::string_view ListingPrefetch::KeyOf(size_t index, KeyBuffer* key) const {
  const FileRecord& record = records_[index];
  std::string_view field(reinterpret_cast<const char*>(&record[kFileNameOffset]), kFileNameWidth);
  field = field.substr(0, field.find('\0'));
  LookupNamePieces pieces = SizeLookupPieces(field);
  size_t length = 0;
  for (std::string_view piece : {pieces.base, pieces.extension}) {
    for (char c : piece) (*key)[length++] = DosCapital(c);
  }
  return {key->data(), length};
}

}  // namespace kordelan
