// The pack's choice: a record goes only when its file is plainly gone from
// a directory that is plainly there.
#include "maintenance/pack_records.h"

#include <algorithm>

namespace kordelan {

namespace {

bool Holds(const std::vector<size_t>& positions, size_t position) {
  return std::binary_search(positions.begin(), positions.end(), position);
}

// The positions of the records whose files are gone.
std::vector<size_t> GoneFiles(const std::vector<FileRecord>& records, const SizeLookups& lookups,
                              const std::vector<size_t>& kept_positions) {
  std::vector<size_t> gone;
  for (size_t i = 0; i < lookups.sizes.size() && i < records.size(); ++i) {
    if (lookups.sizes[i] || Holds(lookups.unreadable, i) || Holds(lookups.not_files, i) ||
        Holds(lookups.uncertain, i) || Holds(kept_positions, i)) {
      continue;
    }
    if (OpenableLookupName(records[i]).empty()) continue;  // never looked for: not known gone
    gone.push_back(i);
  }
  return gone;
}

}  // namespace

PackPlan PlanPack(const std::vector<FileRecord>& records, const SizeLookups& lookups,
                  const PackedDirectory& directory, uint16_t area_mask, bool force,
                  const std::vector<size_t>& kept_positions) {
  PackPlan plan;
  std::vector<size_t> gone = GoneFiles(records, lookups, kept_positions);
  plan.would_go = gone.size();
  if ((area_mask & (kAreaCdRomMask | kAreaOfflineMask)) != 0) {
    plan.refusal = PackRefusal::OfflineArea;
  } else if (lookups.failure) {
    plan.refusal = PackRefusal::NoDirectory;  // the lookups did not get through the area
  } else if (!force && (!directory.usable || directory.files == 0)) {
    plan.refusal = PackRefusal::NoDirectory;
  } else if (!force && gone.size() * 2 > records.size()) {
    plan.refusal = PackRefusal::MostWouldGo;
  } else {
    plan.dropped = std::move(gone);
  }
  return plan;
}

std::vector<FileRecord> WithoutRecords(const std::vector<FileRecord>& records,
                                       const std::vector<size_t>& positions) {
  std::vector<FileRecord> kept;
  kept.reserve(records.size() - std::min(records.size(), positions.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    if (!Holds(positions, i)) kept.push_back(records[i]);
  }
  return kept;
}

}  // namespace kordelan
