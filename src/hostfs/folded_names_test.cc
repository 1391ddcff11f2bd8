// Tests of the flat table of folded names: which entry wins for a key, and
// that every key stays found, and no other, as the table grows.
#include "hostfs/folded_names.h"

#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace kordelan {
namespace {

std::string FoundWinner(const FoldedNames& names, const std::string& key) {
  std::string_view winner;
  if (!names.Find(key, &winner)) return "(absent)";
  return std::string(winner);
}

TEST(FoldedNamesTest, TheLeastEntryWinsUnlessOneIsSetInItsPlace) {
  FoldedNames names;
  names.EnterLeast("README.TXT", "readme.txt");
  names.EnterLeast("README.TXT", "ReadMe.txt");  // sorts first: wins
  names.EnterLeast("README.TXT", "readMe.txt");  // sorts later: loses
  names.EnterLeast("A", "a");
  names.Enter("A", "A");
  names.Enter("LONG.NAME", "LONG.NAME");
  names.Enter("LONG.NAME", "x");  // a winner of another length
  struct {
    std::string key;
    std::string winner;
  } cases[] = {
      {"README.TXT", "ReadMe.txt"}, {"A", "A"},
      {"LONG.NAME", "x"},           {"readme.txt", "(absent)"},  // keys are matched as they are
      {"README.TX", "(absent)"},    {"", "(absent)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FoundWinner(names, c.key), c.winner) << c.key;
  EXPECT_EQ(names.size(), 3u);
}

// A winner's mark goes with it: a twin that takes its place brings its own,
// whether its name is written over the old one or entered anew.
TEST(FoldedNamesTest, EachWinnerKeepsItsOwnMark) {
  FoldedNames names;
  names.EnterLeast("README.TXT", "readme.txt", true);
  names.EnterLeast("README.TXT", "ReadMe.txt", false);  // wins, written over
  names.EnterLeast("README.TXT", "readMe.txt", true);   // loses
  names.EnterLeast("LONG.NAME", "x", false);
  names.Enter("LONG.NAME", "LONG.NAME", true);  // longer: entered anew
  names.EnterLeast("PLAIN", "plain");
  struct {
    std::string key;
    bool marked;
  } cases[] = {{"README.TXT", false}, {"LONG.NAME", true}, {"PLAIN", false}};
  for (const auto& c : cases) {
    std::string_view winner;
    bool marked = !c.marked;
    ASSERT_TRUE(names.Find(c.key, &winner, &marked)) << c.key;
    EXPECT_EQ(marked, c.marked) << c.key;
  }
}

TEST(FoldedNamesTest, EveryKeyStaysFoundAsTheTableGrows) {
  // Keys of one to 20 bytes over a small alphabet, so that many share a
  // prefix or a word, entered in both ways against a plain map.
  std::mt19937 random(18);
  std::uniform_int_distribution<int> length(1, 20), letter(0, 3), coin(0, 1);
  auto some_key = [&] {
    std::string key(length(random), 'A');
    for (char& c : key) c = static_cast<char>('A' + letter(random));
    return key;
  };
  FoldedNames names;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    std::string key = some_key();
    std::string winner = key + std::to_string(i % 7);
    if (coin(random) != 0) {
      names.Enter(key, winner);
      expected[key] = winner;
    } else {
      names.EnterLeast(key, winner);
      auto [entry, inserted] = expected.try_emplace(key, winner);
      if (!inserted && winner < entry->second) entry->second = winner;
    }
  }
  ASSERT_EQ(names.size(), expected.size());
  for (const auto& [key, winner] : expected) ASSERT_EQ(FoundWinner(names, key), winner) << key;
  for (int i = 0; i < 20000; ++i) {
    std::string key = some_key() + "Z";
    ASSERT_EQ(FoundWinner(names, key), "(absent)") << key;
  }
}

}  // namespace
}  // namespace kordelan
