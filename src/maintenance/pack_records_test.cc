/*
 * Drives PlanPack and WithoutRecords on records and lookup results built in memory, so no
 * directory is read. Named makes the records, Looked makes the matching SizeLookups by position,
 * and the tests then compare the refusal, the dropped positions and the count that would go.
 */
#include "maintenance/pack_records.h"

#include <gtest/gtest.h>

#include "support/record_builder.h"

namespace kordelan {
namespace {

// Names are padded as stored: the lookup takes the first eight characters and the last four,
// trimmed, so "A       .ZIP" is looked up as "A.ZIP".
std::vector<FileRecord> Named(const std::vector<std::string>& names) {
  std::vector<FileRecord> records;
  for (const std::string& name : names) {
    FileFields fields;
    fields.name = name;
    records.push_back(BuildFileRecord(fields));
  }
  return records;
}

// Lookups in which the records at `gone` were not found, those at
// `not_files` found something else, and the rest were found.
SizeLookups Looked(size_t count, const std::vector<size_t>& gone,
                   const std::vector<size_t>& not_files = {},
                   const std::vector<size_t>& unreadable = {}) {
  SizeLookups lookups;
  // The size itself doesn't matter here, since the plan only asks whether there is one.
  for (size_t i = 0; i < count; ++i) lookups.sizes.push_back(int32_t{1});
  // Positions must be below `count`, and ascending in each list because PlanPack searches
  // `not_files` and `unreadable` by halves.
  for (const std::vector<size_t>* absent : {&gone, &not_files, &unreadable}) {
    for (size_t i : *absent) lookups.sizes[i] = std::nullopt;
  }
  lookups.not_files = not_files;
  lookups.unreadable = unreadable;
  return lookups;
}

TEST(PackRecords, DropsOnlyWhatIsPlainlyGoneFromAPlainlyPresentDirectory) {
  // Four records put the limit between two and three: 2 * 2 > 4 is false and packs, 3 * 2 > 4 is
  // true and refuses.
  const std::vector<FileRecord> four =
      Named({"A       .ZIP", "B       .ZIP", "C       .ZIP", "D       .ZIP"});
  const PackedDirectory listed{true, 3};
  struct Case {
    const char* what;
    SizeLookups lookups;
    PackedDirectory directory;
    uint16_t mask;
    bool force;
    PackRefusal refusal;
    std::vector<size_t> dropped;
    // Counted before any refusal is decided, so a refused case still expects its number while
    // `dropped` stays empty.
    size_t would_go;
  } cases[] = {
      {"one gone", Looked(4, {1}), listed, 0, false, PackRefusal::None, {1}, 1},
      {"half gone is packed", Looked(4, {0, 3}), listed, 0, false, PackRefusal::None, {0, 3}, 2},
      {"more than half", Looked(4, {0, 1, 2}), listed, 0, false, PackRefusal::MostWouldGo, {}, 3},
      {"more than half, forced",
       Looked(4, {0, 1, 2}),
       listed,
       0,
       true,
       PackRefusal::None,
       {0, 1, 2},
       3},
      {"a directory in its place",
       Looked(4, {2}, {1}),
       listed,
       0,
       false,
       PackRefusal::None,
       {2},
       1},
      {"unreadable is kept", Looked(4, {}, {}, {3}), listed, 0, false, PackRefusal::None, {}, 0},
      {"empty directory", Looked(4, {0}), {true, 0}, 0, false, PackRefusal::NoDirectory, {}, 1},
      {"no directory", Looked(4, {0}), {false, 0}, 0, false, PackRefusal::NoDirectory, {}, 1},
      {"CD-ROM", Looked(4, {0}), listed, kAreaCdRomMask, true, PackRefusal::OfflineArea, {}, 1},
      {"offline", Looked(4, {0}), listed, kAreaOfflineMask, false, PackRefusal::OfflineArea, {}, 1},
  };
  for (const Case& c : cases) {
    PackPlan plan = PlanPack(four, c.lookups, c.directory, c.mask, c.force);
    EXPECT_EQ(plan.refusal, c.refusal) << c.what;
    EXPECT_EQ(plan.dropped, c.dropped) << c.what;
    EXPECT_EQ(plan.would_go, c.would_go) << c.what;
  }
}

TEST(PackRecords, KeepsWhatMayBeThereAndWhatTheRunAdds) {
  const std::vector<FileRecord> records = Named({"A       .ZIP", "B       .ZIP", "C       .ZIP"});
  // Were position 1 counted as gone too, 2 * 2 > 3 would refuse the pack and leave `dropped`
  // empty.
  SizeLookups refused = Looked(3, {0, 1});
  refused.uncertain = {1};  // the host refused to open it: it may be there
  EXPECT_EQ(PlanPack(records, refused, {true, 1}, 0, false).dropped, std::vector<size_t>{0});
  EXPECT_EQ(PlanPack(records, Looked(3, {0, 1}), {true, 1}, 0, false, {0}).dropped,
            std::vector<size_t>{1});
}

TEST(PackRecords, KeepsARecordWhoseNameNoLookupOpens) {
  // The backslash makes OpenableLookupName return an empty text, so the missing size proves
  // nothing about the file.
  const std::vector<FileRecord> records = Named({"..\\X    .ZIP", "B       .ZIP"});
  PackPlan plan = PlanPack(records, Looked(2, {0}), {true, 1}, 0, false);
  // One gone record of two would pass the limit (1 * 2 > 2 is false), so the emptiness comes from
  // the name and not from a refusal.
  EXPECT_TRUE(plan.dropped.empty());
}

TEST(PackRecords, WithoutRecordsKeepsTheOthersInOrder) {
  const std::vector<FileRecord> records = Named({"A", "B", "C", "D"});
  std::vector<FileRecord> kept = WithoutRecords(records, {0, 2});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(FileName(kept[0]), "B");
  EXPECT_EQ(FileName(kept[1]), "D");
}

}  // namespace
}  // namespace kordelan
