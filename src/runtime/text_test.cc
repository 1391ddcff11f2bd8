/*
 * Pins down the text helpers byte for byte: fields with a NUL end, comparing, searching, cutting,
 * filling, and numbers written as text. Tables of cases feed each helper and compare its result
 * with the exact bytes expected. Calls that must be refused run through ConditionOf, which hands
 * back the condition raised so that it can be compared with kIllegalFunctionCall. Where a helper
 * has a limit, the rows sit on both sides of it.
 */
#include "runtime/text.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostfs/conditions.h"
#include "support/condition_of.h"

namespace kordelan {
namespace {

// Only the sign of CompareText's result is relied on, so a result of any size is reduced to -1, 0
// or 1 before it is compared.
int Sign(int v) { return (v > 0) - (v < 0); }

// The explicit size keeps NULs inside a literal; a string made from the pointer alone would end at
// the first one.
std::string Bytes(const char* data, size_t size) { return std::string(data, size); }

TEST(FieldTextTest, StopsAtFirstNul) {
  struct {
    const char* name;
    std::string field;
    std::string expected;
  } cases[] = {
      {"only NULs", Bytes("\0\0\0\0\0\0\0\0\0", 9), ""},
      {"NUL before text", Bytes("\0ABC\0\0", 6), ""},
      {"eight letters then NUL", Bytes("ABCDEFGH\0", 9), "ABCDEFGH"},
      {"text after the NUL ignored", Bytes("AB C\0XYZ", 8), "AB C"},
      {"blanks before the NUL kept", Bytes("A  \0 ", 5), "A  "},
      {"high bytes kept", Bytes("\x82\xFF\0", 3), "\x82\xFF"},
  };
  for (const auto& c : cases) {
    // The field is passed as unsigned bytes with a length, so the string's data is viewed through
    // a cast; any object may be read as unsigned char.
    const auto* field = reinterpret_cast<const unsigned char*>(c.field.data());
    EXPECT_EQ(c.expected, FieldText(field, c.field.size())) << c.name;
  }
}

// A field filled to its last byte is not taken as a text of full width: without a NUL there is no
// text, and an empty field counts as having none.
TEST(FieldTextTest, FieldWithoutNulEndsTheRun) {
  struct {
    const char* name;
    std::string field;
  } cases[] = {
      {"nine letters", "ABCDEFGHI"},
      {"one blank", " "},
      {"empty field", ""},
  };
  for (const auto& c : cases) {
    const auto* field = reinterpret_cast<const unsigned char*>(c.field.data());
    // This pins the type that is thrown, the next check the condition it stands for.
    EXPECT_THROW(FieldText(field, c.field.size()), RunEnded) << c.name;
    EXPECT_EQ(kIllegalFunctionCall, ConditionOf([&] { FieldText(field, c.field.size()); }))
        << c.name;
  }
}

TEST(FieldTextTest, FieldAsTextKeepsEveryByte) {
  const unsigned char field[] = {'A', 0, ' ', 0xFF, 0};
  // Unlike FieldText, no byte ends the text here: five bytes in give five out, both NULs included.
  EXPECT_EQ(Bytes("A\0 \xFF\0", 5), FieldAsText(field, sizeof field));
  EXPECT_EQ("", FieldAsText(field, 0));
}

// The high-byte rows catch a comparison through signed char, where 0xE9 would be -23 and come
// before 'z', which is 122.
TEST(CompareTextTest, OrdersByUnsignedBytesThenLength) {
  struct {
    std::string a;
    std::string b;
    int expected;  // sign of CompareText(a, b)
  } cases[] = {
      {"", "", 0},
      {"ABC", "ABC", 0},
      {"", "A", -1},
      {"AB", "ABC", -1},    // a prefix comes first
      {"ABD", "ABCZZ", 1},  // the first differing byte decides, not the length
      {"a", "Z", 1},        // no case folding
      {"abc", "ABC", 1},
      {"\xE9", "z", 1},  // bytes from 0x80 up after ASCII
      {"\x80", "\x7F", 1},
      {"\xFF", "\xFE", 1},
      {"ABC ", "ABC", 1},  // trailing blanks count
      {"ABC", "ABC  ", -1},
      {Bytes("A\0", 2), "A", 1},  // a NUL is a byte like any other
      {Bytes("A\0", 2), "A\x01", -1},
  };
  for (const auto& c : cases) {
    std::string label = "\"" + c.a + "\" vs \"" + c.b + "\"";
    EXPECT_EQ(c.expected, Sign(CompareText(c.a, c.b))) << label;
    // Swapping the arguments must turn the sign around, so each row covers both directions and
    // equal texts stay at 0.
    EXPECT_EQ(-c.expected, Sign(CompareText(c.b, c.a))) << label;
  }
}

// A placeholder left without a value becomes empty, so "more {} than {}" with one value ends after
// "than ".
TEST(FillInTest, EachPlaceholderTakesTheNextValue) {
  struct {
    std::string pattern;
    std::vector<std::string> values;
    std::string expected;
  } cases[] = {
      {"ERROR - Unable to open '{}{}.DIR'!  ",
       {"DATA\\", "GAMES"},
       "ERROR - Unable to open 'DATA\\GAMES.DIR'!  "},
      {"no placeholder", {}, "no placeholder"},
      {"{} at the start, {}", {"one", "two"}, "one at the start, two"},
      {"more {} than {}", {"places"}, "more places than "},
      {"{}", {""}, ""},
  };
  for (const auto& c : cases) {
    // The views point into the row's own strings, which outlive the calls below.
    std::vector<std::string_view> views(c.values.begin(), c.values.end());
    std::string filled;
    // A braced list has its length fixed in the source, so each number of values needs a call of
    // its own. No row has more than two; a third value would not be passed on.
    switch (views.size()) {
      case 0: filled = FillIn(c.pattern, {}); break;
      case 1: filled = FillIn(c.pattern, {views[0]}); break;
      default: filled = FillIn(c.pattern, {views[0], views[1]}); break;
    }
    EXPECT_EQ(filled, c.expected) << c.pattern;
  }
}

// The limit applies to the filled message, not to the value: a value of exactly the limit passes
// alone, and the "!" of the pattern takes it one byte over.
TEST(FillInTest, AMessageBeyondTheTextLimitEndsTheRun) {
  const std::string long_value(kMaxTextLength, 'x');
  EXPECT_EQ(ConditionOf([&] { FillIn("{}", {long_value}); }), kNoCondition);
  EXPECT_EQ(ConditionOf([&] { FillIn("!{}", {long_value}); }), kIllegalFunctionCall);
}

// Positions count from 1, which leaves 0 free to mean not found: the point in "README.TXT" is at
// 7.
TEST(FindTextTest, FirstPositionFromOneOrZero) {
  struct {
    std::string s;
    std::string t;
    int expected;
  } cases[] = {
      {"", "", 0},  // an empty text holds nothing, not even the empty pattern
      {"", "A", 0},         {"ABC", "", 1},         {"ABC", "A", 1},
      {"ABC", "C", 3},      {"ABC", "abc", 0},  // exact bytes, case matters
      {"ABC", "ABCD", 0},   {"AAAA", "AA", 1},  // the first of overlapping occurrences
      {"XABABA", "ABA", 2}, {"README.TXT", ".", 7}, {Bytes("AB\0C\0", 5), Bytes("\0", 1), 3},
  };
  for (const auto& c : cases) {
    std::string label = "\"" + c.t + "\" in \"" + c.s + "\"";
    EXPECT_EQ(c.expected, FindText(c.s, c.t)) << label;
    // ContainsText must agree with FindText on every row, also for the empty pattern, which is
    // found in "ABC" but not in an empty text.
    EXPECT_EQ(c.expected > 0, ContainsText(c.s, c.t)) << label;
  }
}

// A count beyond the text is no error and adds no blanks: 99 bytes from the left of "ABCDE" are
// just its five.
TEST(TextPartsTest, CountsAreCutToTheText) {
  struct {
    const char* name;
    std::function<std::string()> part;
    std::string expected;
  } cases[] = {
      {"left 0", [] { return LeftPart("ABCDE", 0); }, ""},
      {"left 2", [] { return LeftPart("ABCDE", 2); }, "AB"},
      {"left all", [] { return LeftPart("ABCDE", 5); }, "ABCDE"},
      {"left beyond", [] { return LeftPart("ABCDE", 99); }, "ABCDE"},
      {"right 0", [] { return RightPart("ABCDE", 0); }, ""},
      {"right 2", [] { return RightPart("ABCDE", 2); }, "DE"},
      {"right beyond", [] { return RightPart("ABCDE", 6); }, "ABCDE"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.part()) << c.name;
}

TEST(TextPartsTest, BadCountOrStartEndsTheRun) {
  struct {
    const char* name;
    // The calls are wrapped so that they run inside ConditionOf; made while the table is built,
    // the first would throw before any row was checked.
    std::function<void()> call;
  } cases[] = {
      {"left -1", [] { LeftPart("ABC", -1); }},
      {"right -1", [] { RightPart("ABC", -1); }},
  };
  for (const auto& c : cases) EXPECT_EQ(kIllegalFunctionCall, ConditionOf(c.call)) << c.name;
}

// The bytes copied are the least of the count, the source's length and the room from start to the
// end. For "ABCDEF" from 5 with count 10 and "xyz" the room is 2, so only "xy" goes in.
TEST(OverwriteMiddleTest, CopiesAtMostCountBytesAndKeepsLength) {
  struct {
    const char* name;
    std::string d;
    int start;
    int count;
    std::string s;
    std::string expected;
  } cases[] = {
      {"ten bytes into a line, count twelve", std::string(78, '-'), 2, 12, "0123456789",
       "-0123456789" + std::string(67, '-')},
      {"cut at the end of the destination", "ABCDEF", 5, 10, "xyz", "ABCDxy"},
      {"cut to the count", "ABCDEF", 2, 2, "xyz", "AxyDEF"},
      {"last byte", "ABCDEF", 6, 1, "Q", "ABCDEQ"},
      {"count zero", "ABCDEF", 1, 0, "xyz", "ABCDEF"},
      {"empty source", "ABCDEF", 3, 4, "", "ABCDEF"},
  };
  for (const auto& c : cases) {
    // OverwriteMiddle changes its argument in place, so it works on a copy and the row keeps the
    // original length for the check below.
    std::string d = c.d;
    OverwriteMiddle(d, c.start, c.count, c.s);
    EXPECT_EQ(c.expected, d) << c.name;
    EXPECT_EQ(c.d.size(), d.size()) << c.name;
  }
}

// The start must name an existing byte even when nothing would be copied: 7 in a text of six is
// refused with count 0 too, and an empty destination has no valid start at all.
TEST(OverwriteMiddleTest, StartOutsideDestinationOrNegativeCountEndsTheRun) {
  struct {
    const char* name;
    std::string d;
    int start;
    int count;
  } cases[] = {
      {"start 0", "ABCDEF", 0, 1},
      {"start one past the end", "ABCDEF", 7, 1},
      {"start one past the end, count 0", "ABCDEF", 7, 0},
      {"empty destination", "", 1, 1},
      {"negative count", "ABCDEF", 1, -1},
  };
  for (const auto& c : cases) {
    std::string d = c.d;
    EXPECT_EQ(kIllegalFunctionCall,
              ConditionOf([&] { OverwriteMiddle(d, c.start, c.count, "xy"); }))
        << c.name;
    // A refused call must leave the destination untouched, so the arguments have to be checked
    // before the first byte is written.
    EXPECT_EQ(c.d, d) << c.name;
  }
}

// Any byte but a blank protects the blanks behind it: " A \0" loses its leading blank, but its
// last byte is a NUL, so nothing goes on the right.
TEST(TrimTest, OnlyBlanksAreRemoved) {
  struct {
    std::string s;
    std::string left;
    std::string right;
  } cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"  A B  ", "A B  ", "  A B"},
      {"AB \t", "AB \t", "AB \t"},  // TAB stops the trimming
      {"\t AB", "\t AB", "\t AB"},
      {Bytes(" A \0", 4), Bytes("A \0", 3), Bytes(" A \0", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.left, TrimLeft(c.s)) << "\"" << c.s << "\"";
    EXPECT_EQ(c.right, TrimRight(c.s)) << "\"" << c.s << "\"";
  }
}

// Bytes from 0x80 up stay as they are, even where a character set has a small letter there: 0xE9
// is not raised with the rest of its word.
TEST(UpperTextTest, ChangesOnlyAsciiLowerCase) {
  struct {
    std::string s;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"abcxyz", "ABCXYZ"},
      {"aZ09`{@[", "AZ09`{@["},  // neighbours of the letter ranges stay
      {"caf\xE9", "CAF\xE9"},
      {"\x82\xE0\xFF\x80", "\x82\xE0\xFF\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, UpperText(c.s)) << c.s;
}

TEST(RepeatTextTest, CopiesOfOneByte) {
  struct {
    const char* name;
    // These calls are all valid, so they can be made while the table is built, unlike the refused
    // ones in the next test.
    std::string actual;
    std::string expected;
  } cases[] = {
      {"no blanks", BlankText(0), ""},
      {"three blanks", BlankText(3), "   "},
      {"two NULs", RepeatText(2, 0), Bytes("\0\0", 2)},
      {"byte 255", RepeatText(3, 255), "\xFF\xFF\xFF"},
      {"no copies", RepeatText(0, 'A'), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual) << c.name;
}

// The byte arrives as an int and is refused outside 0 to 255 instead of being cut to eight bits,
// which would turn 256 into a NUL.
TEST(RepeatTextTest, BadCountOrByteEndsTheRun) {
  struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"blank count -1", [] { BlankText(-1); }},
      {"repeat count -1", [] { RepeatText(-1, 'A'); }},
      {"repeat byte 256", [] { RepeatText(1, 256); }},
      {"repeat byte -1", [] { RepeatText(1, -1); }},
  };
  for (const auto& c : cases) EXPECT_EQ(kIllegalFunctionCall, ConditionOf(c.call)) << c.name;
}

TEST(JoinTextTest, JoinsUpToTheTextLimit) {
  // Two halves and one byte make 2 * 16383 + 1 = 32767, exactly the limit; with two bytes between
  // them the join is one too long.
  std::string half(16383, 'x');
  EXPECT_EQ("DATA\\A.DIR", JoinText({"DATA\\", "A", ".DIR"}));
  EXPECT_EQ(kMaxTextLength, JoinText({half, "y", half}).size());
  EXPECT_EQ(kIllegalFunctionCall, ConditionOf([&] { JoinText({half, "yy", half}); }));
}

// The result has exactly the width asked for, and a text too long loses its end without any mark.
TEST(JustifyTest, FillsOrCutsToTheWidth) {
  struct {
    std::string s;
    size_t width;
    std::string left;
    std::string right;
  } cases[] = {
      {"1234", 8, "1234    ", "    1234"},
      {"123456789012", 8, "12345678", "12345678"},  // cut on the right in both forms
      {"ABC", 3, "ABC", "ABC"},
      {"", 3, "   ", "   "},
      {"ABC", 0, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.left, LeftJustify(c.s, c.width)) << c.s << " in " << c.width;
    EXPECT_EQ(c.right, RightJustify(c.s, c.width)) << c.s << " in " << c.width;
  }
}

// The first byte is a blank or a minus. In the rows with casts the narrow type settles the sign
// before widening: 0xFFFF is -1 as int16_t, but would be 65535 if widened directly.
TEST(IntegerTextTest, SignByteThenDigits) {
  struct {
    int64_t v;
    std::string expected;
  } cases[] = {
      {0, " 0"},
      {7, " 7"},
      {-7, "-7"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {static_cast<int16_t>(uint16_t{0xFFFF}), "-1"},
      {static_cast<int32_t>(uint32_t{0xFFFFFFFF}), "-1"},
      {1000000, " 1000000"},
      {2147483647, " 2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, IntegerText(c.v)) << c.v;
}

// The minus takes one of the three positions, so -99 still fits and -100 does not. A number too
// wide is written whole after the percent sign, so no digit is lost.
TEST(PictureTextTest, ThreePositionsOrPercentAndAllDigits) {
  struct {
    int v;
    std::string expected;
  } cases[] = {
      {0, "  0"},   {5, "  5"},      {42, " 42"},       {910, "910"},
      {999, "999"}, {1000, "%1000"}, {32767, "%32767"}, {-5, " -5"},
      {-99, "-99"}, {-100, "%-100"}, {-999, "%-999"},   {-32768, "%-32768"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, PictureText(c.v)) << c.v;
}

// Trailing zeros and the zero before the point are dropped, and negative zero loses its sign. The
// plain form holds up to seven digits on either side of the point: 1E-7 fits as .0000001, while
// 1.5E-7 would need eight places and takes an exponent, as does 1E+7 with its eight digits. An
// exact half goes up, where rounding to even would give 1234568 for 1234568.5.
TEST(FloatTextTest, SevenSignificantDigitsPlainOrExponent) {
  struct {
    float x;
    std::string expected;
  } cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {62.0f, " 62"},
      {-62.0f, "-62"},
      {255.0f, " 255"},
      {0.5f, " .5"},
      {-2.5f, "-2.5"},
      {0.1f, " .1"},               // 0.100000001490116...
      {2.0f / 3.0f, " .6666667"},  // 0.666666686534881...
      {123.456f, " 123.456"},      // 123.456001281738...
      {1234567.0f, " 1234567"},
      {1000000.0f, " 1000000"},
      {1234568.5f, " 1234569"},            // an exact half rounds up
      {1.99999988079071044921875f, " 2"},  // rounding carries through the nines
      {1.999999403953552f, " 1.999999"},
      {12345678.0f, " 1.234568E+07"},
      {16777216.0f, " 1.677722E+07"},
      {1e7f, " 1E+07"},
      {1e8f, " 1E+08"},
      {1e-7f, " .0000001"},  // 1.00000001168...E-07
      {1.5e-7f, " 1.5E-07"},
      {1e-8f, " 1E-08"},  // 9.99999993922...E-09 rounds up to one digit
      {-1e-8f, "-1E-08"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  // The expected text is the label because a stream shows a float with six digits by default, too
  // few to tell some rows apart.
  for (const auto& c : cases) EXPECT_EQ(c.expected, FloatText(c.x)) << c.expected;
}

TEST(TextConstantsTest, LineEndIsCrLf) { EXPECT_EQ(std::string("\r\n"), std::string(kCrLf)); }

}  // namespace
}  // namespace kordelan
