#include "maintenance/orphan_uploads.h"

#include <gtest/gtest.h>

namespace kordelan {
namespace {

TEST(OrphanUploads, RecordNamesAreTheDosFormOrNone) {
  const struct {
    const char* host;
    const char* record;
  } cases[] = {
      {"readme.txt", "README  .TXT"},
      {"GAME.ZIP", "GAME    .ZIP"},
      {"a", "A       .   "},
      {"x.c", "X       .C  "},
      {"abcdefgh.zip", "ABCDEFGH.ZIP"},
      {"abcdefghi.zip", ""},
      {"a.zipx", ""},
      {"a.b.c", ""},
      {"two words.zip", ""},
      {"a+b.zip", ""},
      {"a.", ""},
      {".hidden", ""},
      {"", ""},
      {"ok_1-2$.z!p", "OK_1-2$ .Z!P"},
  };
  for (const auto& c : cases) EXPECT_EQ(UploadRecordName(c.host), c.record) << c.host;
}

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
