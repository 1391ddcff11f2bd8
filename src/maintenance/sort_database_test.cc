/*
 * Checks the order SelectionOrder gives and the key texts SortKey builds. The order is held
 * against fixed cases and against a plain quadratic selection sort run on the same random keys,
 * forward and in reverse. Equal keys matter most: the code under test works the order out from
 * keys sorted once, while the plain sort really exchanges them, and where a tied key ends up
 * depends on those exchanges. The key texts are held against literals.
 */
#include "maintenance/sort_database.h"

#include <gtest/gtest.h>

#include <random>

#include "runtime/text.h"
#include "support/record_builder.h"

namespace kordelan {
namespace {

// The selection's order of keys held as strings.
std::vector<int> OrderOf(const std::vector<std::string>& keys, bool reverse_order) {
  // The views point into `keys`, which outlives the call, and the result holds only indices.
  return SelectionOrder(std::vector<std::string_view>(keys.begin(), keys.end()), reverse_order);
}

// The selection sort written out plainly: from each position i, the last of
// the smallest keys (largest in reverse) among positions i..n is exchanged
// into position i.
std::vector<int> PlainSelectionOrder(std::vector<std::string> keys, bool reverse_order) {
  const size_t n = keys.size();
  std::vector<int> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  for (size_t i = 0; i < n; ++i) {
    std::string best = keys[i];
    size_t b = i;
    for (size_t j = i; j < n; ++j) {
      int c = CompareText(keys[j], best);
      // Accepting equality lets a later equal key replace an earlier one, so the last of a tie
      // wins. For X, X, X the first pass takes index 2 and leaves 2, 1, 0; the second takes index
      // 0 from the end and leaves 2, 0, 1.
      if (reverse_order ? c >= 0 : c <= 0) {
        best = keys[j];
        b = j;
      }
    }
    if (b != i) {
      // Keys and indices move together, so order[i] still names the original place of keys[i] in
      // the next pass.
      std::swap(keys[b], keys[i]);
      std::swap(order[i], order[b]);
    }
  }
  return order;
}

TEST(SelectionOrderTest, TiesFallWhereTheSelectionPutsThem) {
  struct {
    std::vector<std::string> keys;
    bool reverse;
    std::vector<int> expected;
  } cases[] = {
      {{"C", "A", "B", "A"}, false, {3, 1, 2, 0}},
      {{"C", "A", "B", "A"}, true, {0, 2, 3, 1}},
      {{"X", "X", "X"}, false, {2, 0, 1}},
      {{"X", "X", "X"}, true, {2, 0, 1}},
      {{"A", "B", "C"}, false, {0, 1, 2}},  // in order already
      {{"A", "B", "C"}, true, {2, 1, 0}},
      {{"ONLY"}, false, {0}},
      {{}, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrderOf(c.keys, c.reverse), c.expected)
        << c.keys.size() << " keys, reverse " << c.reverse;
  }
}

TEST(SelectionOrderTest, EqualsThePlainSelectionOnRandomKeysWithManyTies) {
  std::mt19937 random(20261222);
  for (int trial = 0; trial < 400; ++trial) {
    size_t n = trial < 300 ? 1 + random() % 40 : 1 + random() % 910;
    // Up to two letters out of at most five make 1 + 5 + 25 = 31 possible keys, so 32 or more keys
    // must hold a tie.
    int alphabet = 1 + static_cast<int>(random() % 5);
    std::vector<std::string> keys(n);
    for (std::string& key : keys) {
      size_t length = random() % 3;
      for (size_t i = 0; i < length; ++i) key += static_cast<char>('A' + random() % alphabet);
    }
    for (bool reverse : {false, true}) {
      ASSERT_EQ(OrderOf(keys, reverse), PlainSelectionOrder(keys, reverse))
          << "trial " << trial << " n " << n << " reverse " << reverse;
    }
  }
}

TEST(SelectionOrderTest, EqualsThePlainSelectionOnKeysThatDifferOnlyLate) {
  // Long keys of NUL, a letter, 0x80 and 0xFF, mostly alike in their first
  // eight bytes: the order there and beyond, and a prefix before a longer key.
  const char bytes[] = {'\0', 'A', '\x80', '\xFF'};
  std::mt19937 random(20261224);
  for (int trial = 0; trial < 300; ++trial) {
    size_t n = 1 + random() % 200;
    std::vector<std::string> keys(n);
    for (std::string& key : keys) {
      // A whole stem fills the eight bytes that are compared as one number and leaves the rest to
      // the full comparison. A shorter stem lets a trailing NUL read the same there as a key that
      // has already ended.
      key.assign(random() % 2 == 0 ? "SHAREWAR" : "SHAREWAX", 0, random() % 9);
      size_t extra = random() % 5;
      for (size_t i = 0; i < extra; ++i) key += bytes[random() % 4];
    }
    for (bool reverse : {false, true}) {
      ASSERT_EQ(OrderOf(keys, reverse), PlainSelectionOrder(keys, reverse))
          << "trial " << trial << " n " << n << " reverse " << reverse;
    }
  }
}

FileRecord Record(const std::string& name, int32_t size, int16_t downloads, int32_t time,
                  const std::string& description = "", const std::string& uploader = "") {
  return BuildFileRecord({name, description, "", uploader, downloads, time, size});
}

TEST(SortKeyTest, KeysAreBuiltFromTheirFields) {
  struct {
    char method;
    FileRecord record;
    std::string expected;
  } cases[] = {
      {'N', Record("A  B    .ZIP", 0, 0, 0), "A  B    .ZIP"},
      {'E', Record("ABC     .ZI ", 0, 0, 0), ".ZI"},
      {'E', Record("AB", 0, 0, 0), "AB"},
      {'S', Record("", 5, 0, 0), "         5"},
      {'S', Record("", -5, 0, 0), "        -5"},
      {'S', Record("", -2147483647 - 1, 0, 0), "-214748364"},  // cut to the field
      {'T', Record("", 0, -32768, 0), "-3276"},
      {'T', Record("", 0, 42, 0), "   42"},
      {'U', Record("", 0, 0, 7), "              7"},
      {'U', Record("", 0, 0, 123), "            123"},
      {'U', Record("", 0, 0, -1), "             -1"},
      {'D', Record("", 0, 0, 0, "Desc"), "Desc"},
      {'W', Record("", 0, 0, 0, "", "\xe9lan"), "\xe9lan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SortKey(c.method, c.record), c.expected) << c.method << " " << c.expected;
  }
}

TEST(SortKeyTest, NumericKeysOrderAsTexts) {
  // Justified to ten characters, the keys first part at the ninth: a blank (32) for 5 and 9, a
  // minus (45) for -5, a 1 (49) for 10.
  std::vector<std::string> keys = {
      SortKey('S', Record("", 5, 0, 0)), SortKey('S', Record("", 10, 0, 0)),
      SortKey('S', Record("", 9, 0, 0)), SortKey('S', Record("", -5, 0, 0))};
  // 5, 9, -5, 10: a negative size sorts after those of as many digits.
  EXPECT_EQ(OrderOf(keys, false), (std::vector<int>{0, 2, 3, 1}));
}

}  // namespace
}  // namespace kordelan
