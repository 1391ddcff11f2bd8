// Tests of expanding board names the DOS way: drives, "." and "..", 8.3
// components in capitals, forbidden bytes, wildcards and the length limit,
// and what the expansion asks of the drives.
#include "hostfs/dos_names.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostfs/conditions.h"

namespace kordelan {
namespace {

// Drives as a test sets them: those that exist, and how far C:'s current
// directory lies below its root. Counts what it is asked.
class FakeDrives : public DriveFacts {
 public:
  FakeDrives(std::set<char> existing, int depth) : existing_(std::move(existing)), depth_(depth) {}
  bool DriveExists(char drive) override {
    ++existence_asked;
    return existing_.count(drive) != 0;
  }
  int CurrentDirectoryDepth() override {
    ++depth_asked;
    return depth_;
  }
  int existence_asked = 0;
  int depth_asked = 0;

 private:
  std::set<char> existing_;
  int depth_;
};

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The shape of an expanded path: drive, start, levels climbed, then each
// directory and the file as "SPELLING" or "SPELLING(FULL)", "-" for no file.
std::string Describe(const ExpandedPath& path) {
  std::string shape(1, path.drive);
  shape += path.relative ? " rel up" : " abs up";
  shape += std::to_string(path.up_levels) + " ";
  auto component = [](const NameComponent& c) {
    return c.full.empty() ? c.spelling : c.spelling + "(" + c.full + ")";
  };
  for (const NameComponent& directory : path.directories) shape += component(directory) + "\\";
  shape += path.file ? component(*path.file) : "-";
  return shape;
}

TEST(ExpandPathTest, ExpandsNamesTheDosWayOrRefusesThem) {
  // Of the drives other than C:, only X: exists (Y: and Z: stand for a root
  // that is a plain file and one that is missing).
  const std::string max_dirs = Repeat("ABCDEFGH\\", 13);
  struct {
    std::string name;
    int depth;  // levels of the working directory below C:'s root
    int condition;
    std::string shape;
    std::string text;
  } cases[] = {
      {"", 0, kBadFileNameOrNumber, "", ""},
      {"readme.txt", 0, 0, "C rel up0 README.TXT", "C:\\README.TXT"},
      {"data\\a.dir", 0, 0, "C rel up0 DATA\\A.DIR", "C:\\DATA\\A.DIR"},
      {"c:\\Data/Files\\x.y", 0, 0, "C abs up0 DATA\\FILES\\X.Y", "C:\\DATA\\FILES\\X.Y"},
      {"/boot.ini", 0, 0, "C abs up0 BOOT.INI", "C:\\BOOT.INI"},
      {"c:foo", 0, 0, "C rel up0 FOO", "C:\\FOO"},
      // Shortened components keep their full spelling as written.
      {"readme.text", 0, 0, "C rel up0 README.TEX(README.TEXT)", "C:\\README.TEX"},
      {"abcdefghij", 0, 0, "C rel up0 ABCDEFGH.IJ(ABCDEFGHIJ)", "C:\\ABCDEFGH.IJ"},
      {"abcdefghijklm", 0, 0, "C rel up0 ABCDEFGH.IJK(ABCDEFGHIJKLM)", "C:\\ABCDEFGH.IJK"},
      {"abcdefgh.txt", 0, 0, "C rel up0 ABCDEFGH.TXT", "C:\\ABCDEFGH.TXT"},
      {"longdirname\\f", 0, 0, "C rel up0 LONGDIRN.AME(LONGDIRNAME)\\F", "C:\\LONGDIRN.AME\\F"},
      {"a.", 0, 0, "C rel up0 A.", "C:\\A."},
      {"abcdefgh.", 0, 0, "C rel up0 ABCDEFGH.", "C:\\ABCDEFGH."},
      {"caf\xe9.txt", 0, 0, "C rel up0 CAF\xe9.TXT", "C:\\CAF\xe9.TXT"},
      // Dots.
      {"abcdefghi.txt", 0, kBadFileName, "", ""},
      {"abcdefghi.", 0, kBadFileName, "", ""},
      {"a.b.c", 0, kBadFileName, "", ""},
      {"a..", 0, kBadFileName, "", ""},
      {".profile", 0, kBadFileName, "", ""},
      {"...", 0, kBadFileName, "", ""},
      {"data\\.git\\x", 0, kBadFileName, "", ""},
      {"a+b.txt", 0, kBadFileName, "", ""},
      {"a[1].txt", 0, kBadFileName, "", ""},
      {"dir+\\x", 0, kBadFileName, "", ""},
      {"c:\\a:b", 0, kBadFileName, "", ""},
      {"abcdefgh.txtx+", 0, kBadFileName, "", ""},  // refused also past the bytes kept
      // Wildcards count only in the 8.3 file name.
      {"*.txt", 0, kBadFileName, "", ""},
      {"a?.txt", 0, kBadFileName, "", ""},
      {"abcdefgh*", 0, kBadFileName, "", ""},
      {"dir*\\a.txt", 0, 0, "C rel up0 DIR*\\A.TXT", "C:\\DIR*\\A.TXT"},
      {"data?\\", 0, 0, "C rel up0 DATA?\\-", "C:\\DATA?\\"},
      {"abcdefgh.txtx*", 0, 0, "C rel up0 ABCDEFGH.TXT(ABCDEFGH.TXTX*)", "C:\\ABCDEFGH.TXT"},
      // "." and "..".
      {"data\\..\\x", 0, 0, "C rel up0 X", "C:\\X"},
      {"a\\.\\b", 0, 0, "C rel up0 A\\B", "C:\\A\\B"},
      {"..\\a.txt", 0, kBadFileName, "", ""},
      {"..\\..\\a.txt", 2, 0, "C rel up2 A.TXT", "C:\\..\\..\\A.TXT"},
      {"..\\..\\..\\a.txt", 2, kBadFileName, "", ""},
      {"a\\..\\..\\b", 1, 0, "C rel up1 B", "C:\\..\\B"},
      {"\\..\\a", 2, kBadFileName, "", ""},
      {"c:\\data\\..\\..\\a", 2, kBadFileName, "", ""},
      // Names that end as a directory.
      {"C:", 0, 0, "C rel up0 -", "C:\\"},
      {"C:\\", 0, 0, "C abs up0 -", "C:\\"},
      {"data\\", 0, 0, "C rel up0 DATA\\-", "C:\\DATA\\"},
      {"data/.", 0, 0, "C rel up0 DATA\\-", "C:\\DATA\\"},
      {"data\\..", 0, 0, "C rel up0 -", "C:\\"},
      {".", 0, 0, "C rel up0 -", "C:\\"},
      {"..", 1, 0, "C rel up1 -", "C:\\..\\"},
      // Empty inner components pass.
      {"a\\\\b", 0, 0, "C rel up0 A\\\\B", "C:\\A\\\\B"},
      {"\\\\a", 0, 0, "C abs up0 \\A", "C:\\\\A"},
      // Drives.
      {"q:foo", 0, kDeviceUnavailable, "", ""},
      {"Q:", 0, kDeviceUnavailable, "", ""},
      {"q:a+b", 0, kDeviceUnavailable, "", ""},
      {"q:\\foo", 0, 0, "Q abs up0 FOO", "Q:\\FOO"},
      {"Q:\\", 0, 0, "Q abs up0 -", "Q:\\"},
      {"x:foo", 0, 0, "X rel up0 FOO", "X:\\FOO"},
      {"x:..\\foo", 2, kBadFileName, "", ""},
      {"y:foo", 0, kDeviceUnavailable, "", ""},
      {"z:foo", 0, kDeviceUnavailable, "", ""},
      {"1:foo", 0, kDeviceUnavailable, "", ""},
      {"1:\\foo", 0, 0, "1 abs up0 FOO", "1:\\FOO"},
      // The 129-byte limit counts the expanded text, climbing included.
      {max_dirs + "abcde.fgh", 0, 0, "C rel up0 " + max_dirs + "ABCDE.FGH",
       "C:\\" + max_dirs + "ABCDE.FGH"},
      {max_dirs + "abcdef.ghi", 0, kBadFileName, "", ""},
      {Repeat("subdir.extension\\", 9) + "a", 0, 0,
       "C rel up0 " + Repeat("SUBDIR.EXT(SUBDIR.EXTENSION)\\", 9) + "A",
       "C:\\" + Repeat("SUBDIR.EXT\\", 9) + "A"},
      {Repeat("..\\", 41) + "a", 42, 0, "C rel up41 A", "C:\\" + Repeat("..\\", 41) + "A"},
      {Repeat("..\\", 42) + "a", 42, kBadFileName, "", ""},
  };
  for (const auto& c : cases) {
    FakeDrives drives({'X'}, c.depth);
    ExpandedPath path;
    EXPECT_EQ(ExpandDosName(c.name, drives, &path), c.condition) << c.name;
    if (c.condition != 0) continue;
    EXPECT_EQ(Describe(path), c.shape) << c.name;
    EXPECT_EQ(path.text, c.text) << c.name;
  }
}

TEST(ExpandPathTest, RefusesEachForbiddenByteAndPassesOthers) {
  FakeDrives drives({}, 0);
  const std::string forbidden = std::string("\"+,:;<=>[]|") + '\x01' + '\x1f';
  for (char c : forbidden) {
    ExpandedPath path;
    std::string name = std::string("ab") + c + ".txt";
    EXPECT_EQ(ExpandDosName(name, drives, &path), kBadFileName) << "byte " << int(c);
  }
  const std::string allowed = "!#$%&'()-@^_`{}~\x7f\x80\xff";
  for (char c : allowed) {
    ExpandedPath path;
    std::string name = std::string("ab") + c + ".txt";
    ASSERT_EQ(ExpandDosName(name, drives, &path), 0) << "byte " << int(c);
    EXPECT_EQ(path.file->spelling, std::string("AB") + c + ".TXT") << "byte " << int(c);
  }
}

TEST(ExpandPathTest, AsksTheDrivesOnlyWhatTheNameNeeds) {
  struct {
    std::string name;
    int depth;
    int condition;
    int existence_asked;  // whether a drive exists
    int depth_asked;      // how far C:'s current directory lies below its root
  } cases[] = {
      {"data\\a.dir", 3, 0, 0, 0},
      {"data\\..\\a.dir", 3, 0, 0, 0},
      {"c:\\data\\a.dir", 3, 0, 0, 0},
      {"x:\\a.dir", 3, 0, 0, 0},
      {"x:a.dir", 3, 0, 1, 0},
      {"q:a.dir", 3, kDeviceUnavailable, 1, 0},
      {"x:..\\a.dir", 3, kBadFileName, 1, 0},
      {"\\..\\a.dir", 3, kBadFileName, 0, 0},
      // A name that climbs asks once, however often it climbs.
      {"..\\a.dir", 3, 0, 0, 1},
      {"..\\..\\..\\a.dir", 3, 0, 0, 1},
      {"..\\..\\..\\..\\a.dir", 3, kBadFileName, 0, 1},
      {"..\\a.dir", 0, kBadFileName, 0, 1},
  };
  for (const auto& c : cases) {
    FakeDrives drives({'X'}, c.depth);
    ExpandedPath path;
    EXPECT_EQ(ExpandDosName(c.name, drives, &path), c.condition) << c.name;
    EXPECT_EQ(drives.existence_asked, c.existence_asked) << c.name;
    EXPECT_EQ(drives.depth_asked, c.depth_asked) << c.name;
  }
}

TEST(HostSpellingsTest, FullSpellingIsTriedFirstAndAnEmptyExtensionIsNoPartOfIt) {
  struct {
    std::string name;
    std::vector<std::string> spellings;
    std::string created;
  } cases[] = {
      {"readme.txt", {"README.TXT"}, "README.TXT"},
      {"readme.text", {"README.TEXT", "README.TEX"}, "README.TEX"},
      {"longfilename", {"LONGFILENAME", "LONGFILE.NAM"}, "LONGFILE.NAM"},
      {"a.", {"A"}, "A"},
      {"abcdefgh.", {"ABCDEFGH"}, "ABCDEFGH"},
      {"caf\xe9.txt", {"CAF\xe9.TXT"}, "CAF\xe9.TXT"},
  };
  for (const auto& c : cases) {
    FakeDrives drives({}, 0);
    ExpandedPath path;
    ASSERT_EQ(ExpandDosName(c.name, drives, &path), 0) << c.name;
    ASSERT_TRUE(path.file) << c.name;
    const HostSpellingList spellings = HostSpellings(*path.file);
    EXPECT_EQ(std::vector<std::string>(spellings.begin(), spellings.end()), c.spellings) << c.name;
    EXPECT_EQ(CreatedHostName(*path.file), c.created) << c.name;
  }
}

}  // namespace
}  // namespace kordelan
