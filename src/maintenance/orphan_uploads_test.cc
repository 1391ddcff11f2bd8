/*
 * Tests the upload name filter with names it must skip, in differing letter case or with a leading
 * dot, and near misses it must let through.
 */
#include "maintenance/orphan_uploads.h"

#include <gtest/gtest.h>

namespace kordelan {
namespace {

TEST(OrphanUploads, TheBoardsOwnFilesAndHiddenFilesAreNeverAdded) {
  for (const char* name : {"FILES.BBS", "files.bbs", "File_Id.Diz", "DESC.SDI", ".x.zip"}) {
    EXPECT_TRUE(IsNeverUploaded(name)) << name;
  }
  for (const char* name : {"files.bb", "game.zip", "desc.txt"}) {
    EXPECT_FALSE(IsNeverUploaded(name)) << name;
  }
}

}  // namespace
}  // namespace kordelan
