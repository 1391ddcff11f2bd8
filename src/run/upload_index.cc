// The board read once for --add-orphans: each area's directory by its
// identity, and the names each area's records give.
#include "run/upload_index.h"

#include <sys/stat.h>

#include <algorithm>

#include "boarddata/area_directory.h"
#include "boarddata/file_database.h"
#include "hostfs/host_peek.h"
#include "hostfs/host_transfer.h"
#include "maintenance/size_update.h"
#include "run/run_state.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// A .DIR longer than this is read by its own area only.
constexpr int64_t kMostIndexedDatabase = 64 << 20;
constexpr uint64_t kHashSeed = 0xCBF29CE484222325ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;

// The records of the .DIR bytes `bytes`, after its header.
std::vector<FileRecord> RecordsOf(const std::string& bytes) {
  std::vector<FileRecord> records;
  // Starts one record in, past the header, and stops before a partial record at the end: bytes two
  // and a half records long yield one record, and an empty text yields none.
  for (size_t at = kFileRecordSize; at + kFileRecordSize <= bytes.size(); at += kFileRecordSize) {
    FileRecord record;
    std::copy_n(reinterpret_cast<const unsigned char*>(bytes.data()) + at, kFileRecordSize,
                record.begin());
    records.push_back(record);
  }
  return records;
}

// The identity of area `index`'s directory, when it can be had.
bool AreaDirectoryIdentity(RunState& run, int index, UploadIndex::Identity* identity) {
  // Areas count from 1 but the table from 0, hence the index less one.
  const std::optional<FileIdentity> found =
      IdentifyAreaDirectory(run, run.board.area_table[index - 1], run.board.area_root);
  if (found) *identity = {found->device, found->inode};
  return found.has_value();
}

}  // namespace

uint64_t EntryNameHash(const std::string& entry_name) {
  uint64_t hash = kHashSeed;
  // FNV-1a over unsigned bytes, so a name byte above 0x7F hashes the same whether the host's char
  // is signed or not.
  for (unsigned char c : entry_name) hash = (hash ^ c) * kHashPrime;
  return hash;
}

// Goes over the areas twice, because whether a directory is shared is known only when every area
// has been counted in `areas_of`.
UploadIndex ReadUploadIndex(RunState& run) {
  UploadIndex index;
  std::map<UploadIndex::Identity, int> areas_of;
  for (int i = 1; i <= run.board.area_count; ++i) {
    UploadIndex::Identity identity;
    if (!AreaDirectoryIdentity(run, i, &identity)) continue;
    index.directory_of[i] = identity;
    // Keeps the entry already there, so the lowest area number stays first.
    index.first_area.try_emplace(identity, i);
    ++areas_of[identity];
  }
  for (int i = 1; i <= run.board.area_count; ++i) {
    const std::string path = JoinText(
        {run.board.data_path, AreaDirName(run.board.area_table[i - 1]), kDatabaseExtension});
    std::optional<PeekedFile> file = PeekFile(*run.host, run.names, path, kMostIndexedDatabase);
    // An area skipped here adds no names, though its directory still counts as shared.
    if (!file || !file->bytes) continue;
    auto directory = index.directory_of.find(i);
    // An area whose directory has no identity still gets its names into `named_in`, but never into
    // `shared_names`.
    const bool shared = directory != index.directory_of.end() && areas_of[directory->second] > 1;
    for (const FileRecord& record : RecordsOf(*file->bytes)) {
      for (const std::string& entry : SizeLookupEntries(run, record)) {
        index.named_in.push_back({EntryNameHash(entry), i});
        if (shared) index.shared_names[directory->second].insert(entry);
      }
    }
  }
  // Drops the directories that just one area has; erase returns the next position, so the walk
  // goes on validly.
  for (auto it = index.first_area.begin(); it != index.first_area.end();) {
    it = areas_of[it->first] > 1 ? std::next(it) : index.first_area.erase(it);
  }
  // OtherAreaNaming's binary search needs this order, by hash and then by area.
  std::sort(index.named_in.begin(), index.named_in.end());
  return index;
}

int OtherAreaNaming(const UploadIndex& index, const std::string& entry_name, int area_index) {
  const uint64_t hash = EntryNameHash(entry_name);
  // Areas start at 1, so area 0 lands before every entry of this hash. With areas 2, 2 and 5 under
  // it, asking for area 2 returns 5, and asking for area 5 returns 2.
  auto at = std::lower_bound(index.named_in.begin(), index.named_in.end(),
                             std::pair<uint64_t, int>{hash, 0});
  for (; at != index.named_in.end() && at->first == hash; ++at) {
    if (at->second != area_index) return at->second;
  }
  return 0;
}

}  // namespace kordelan
