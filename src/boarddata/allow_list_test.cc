// Tests of allow.dat: its bytes read and written back unchanged, names put
// in their sorted place in lower case, and names taken out.
#include "boarddata/allow_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kordelan {
namespace {

// An entry's bytes: the name, then NULs to 13 bytes.
std::string EntryBytes(const std::string& name) {
  // The name may have at most 13 bytes, since the unsigned subtraction would wrap beyond that.
  // Case is kept as given, so tests can store upper-case entries.
  return name + std::string(kAllowEntrySize - name.size(), '\0');
}

// Joins the entries with no header or separator, so an empty list of names gives an empty file.
std::string FileOf(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += EntryBytes(name);
  return bytes;
}

std::vector<std::string> NamesOf(const AllowList& list) {
  std::vector<std::string> names;
  for (const AllowEntry& entry : list.entries) names.push_back(AllowEntryName(entry));
  return names;
}

// The input has 13 + 13 + 5 = 31 bytes: two whole entries and a remainder too short to be a third.
TEST(AllowList, ReadsAndWritesBackEveryByte) {
  // Bytes after a name's NUL, a name of 12 bytes and a cut last entry.
  const std::string bytes = std::string("a.zip\0junk!!\0", 13) + "abcdefgh.txt" +
                            std::string(1, '\0') + std::string("half\0", 5);
  AllowList list = DecodeAllowList(bytes);
  // The junk after the first name's NUL does not show in the name; the 12-byte name fills all but
  // the last byte of its entry.
  EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"a.zip", "abcdefgh.txt"}));
  EXPECT_EQ(list.trailing, std::string("half\0", 5));
  // Compares the whole file, so this is where the loss of the junk or of the cut entry would show.
  EXPECT_EQ(EncodeAllowList(list), bytes);
  EXPECT_TRUE(DecodeAllowList("").entries.empty());
}

// Each case gives the names before, the name to add, the expected result and the names after. In
// the refused cases the names before and after are the same, which checks that a refusal leaves
// the list alone.
TEST(AllowList, PutsANameInItsSortedPlaceInLowerCase) {
  const struct {
    const char* name;
    std::vector<std::string> before;
    std::string added;
    AllowChange change;
    std::vector<std::string> after;
  } cases[] = {
      {"into an empty list", {}, "README.TXT", AllowChange::Done, {"readme.txt"}},
      {"between", {"a.zip", "c.zip"}, "B.ZIP", AllowChange::Done, {"a.zip", "b.zip", "c.zip"}},
      {"first", {"b.zip"}, "a", AllowChange::Done, {"a", "b.zip"}},
      {"last", {"a.zip"}, "zz.zip", AllowChange::Done, {"a.zip", "zz.zip"}},
      {"a prefix sorts first", {"abc.zip"}, "ab", AllowChange::Done, {"ab", "abc.zip"}},
      // '_' lies between 'Z' and 'a': folded to lower case it sorts before letters.
      {"sorted as lower case",
       {"_x.zip", "b.zip"},
       "A.ZIP",
       AllowChange::Done,
       {"_x.zip", "a.zip", "b.zip"}},
      {"high bytes after ASCII",
       {"a.zip", "\x8e.zip"},
       "z.zip",
       AllowChange::Done,
       {"a.zip", "z.zip", "\x8e.zip"}},
      {"already there in another case",
       {"a.zip", "foo.zip"},
       "FOO.ZIP",
       AllowChange::AlreadyListed,
       {"a.zip", "foo.zip"}},
      {"12 bytes", {}, "ABCDEFGH.TXT", AllowChange::Done, {"abcdefgh.txt"}},
      {"13 bytes", {"a"}, "ABCDEFGHI.TXT", AllowChange::BadName, {"a"}},
      {"empty", {"a"}, "", AllowChange::BadName, {"a"}},
      {"a NUL", {"a"}, std::string("b\0c", 3), AllowChange::BadName, {"a"}},
  };
  for (const auto& c : cases) {
    AllowList list = DecodeAllowList(FileOf(c.before));
    EXPECT_EQ(InsertAllowName(&list, c.added), c.change) << c.name;
    // Comparing encoded bytes rather than names also checks the NUL padding and the lower-case
    // spelling of the new entry.
    EXPECT_EQ(EncodeAllowList(list), FileOf(c.after)) << c.name;
  }
}

// In the case with two equal names, b.zip and B.ZIP are separate stored entries, and one call must
// remove both while a.zip and c.zip keep their order.
TEST(AllowList, RemovesEveryEntryOfTheName) {
  const struct {
    const char* name;
    std::vector<std::string> before;
    std::string removed;
    AllowChange change;
    std::vector<std::string> after;
  } cases[] = {
      {"one", {"a.zip", "b.zip", "c.zip"}, "B.ZIP", AllowChange::Done, {"a.zip", "c.zip"}},
      {"each of the same name",
       {"a.zip", "b.zip", "B.ZIP", "c.zip"},
       "b.zip",
       AllowChange::Done,
       {"a.zip", "c.zip"}},
      {"the last", {"a.zip"}, "a.zip", AllowChange::Done, {}},
      {"not there", {"a.zip"}, "b.zip", AllowChange::NotListed, {"a.zip"}},
      {"a name that cannot be there", {"a.zip"}, "", AllowChange::BadName, {"a.zip"}},
  };
  for (const auto& c : cases) {
    // The added 4 bytes are fewer than one entry, so they decode as trailing bytes. 13 or more
    // would be read as an entry and change the case.
    AllowList list = DecodeAllowList(FileOf(c.before) + "tail");
    EXPECT_EQ(RemoveAllowName(&list, c.removed), c.change) << c.name;
    // The tail must follow the remaining entries even when none are left, as in the case that
    // removes the last one.
    EXPECT_EQ(EncodeAllowList(list), FileOf(c.after) + "tail") << c.name;
  }
}

}  // namespace
}  // namespace kordelan
