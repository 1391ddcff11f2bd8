/*
 * Checks the store's accounting: what a text costs, and that a slot's new text replaces the old
 * charge instead of adding to it.
 */
#include "runtime/text_store.h"

#include <gtest/gtest.h>

#include "hostfs/conditions.h"
#include "support/condition_of.h"

namespace kordelan {
namespace {

TEST(TextStoreTest, TextsCostTheirEvenLengthPlusTwo) {
  EXPECT_EQ(TextCost(0), 2);
  EXPECT_EQ(TextCost(1), 4);
  EXPECT_EQ(TextCost(12), 14);
  EXPECT_EQ(TextCost(58), 60);
}

TEST(TextStoreTest, HeldTextsReplaceTheirOldCost) {
  TextStore store;
  store.HoldText(HeldText::AreaName, "ABCDEFGH");
  store.HoldText(HeldText::AreaName, "AB");
  EXPECT_EQ(store.used(), TextCost(2));
  // Leaves exactly the 12 bytes that a ten-byte text costs, so that afterwards even an empty text,
  // at 2 bytes, is refused.
  ASSERT_TRUE(store.Take(kTextAreaSize - store.used() - TextCost(10)));
  store.HoldText(HeldText::DataDirectory, std::string(10, 'd'));
  EXPECT_EQ(ConditionOf([&] { store.HoldText(HeldText::ListLine, ""); }), kOutOfStringSpace)
      << "a text beyond the store was held";
  EXPECT_EQ(store.used(), kTextAreaSize);
}

}  // namespace
}  // namespace kordelan
