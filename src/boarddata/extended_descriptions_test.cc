/*
 * Checks the decoding, searching, changing and encoding of extended descriptions on byte strings
 * built in memory, with no file involved. EntryBytes lays out the input independently of the
 * encoder under test, so a mistake made alike in encoder and decoder would still show. The tests
 * run tables of cases or every possible cut of a file, and compare entries through Shown or by
 * encoding them again.
 */
#include "boarddata/extended_descriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boarddata/extended_description_format.h"

namespace kordelan {
namespace {

// The bytes of one entry as the board writes it: the name NUL padded to 13
// bytes, the length as signed 16-bit little-endian, the text.
std::string EntryBytes(const std::string& name, const std::string& text, int length) {
  // The name may have at most 13 bytes, or the subtraction wraps around. At exactly 13 no NUL is
  // added, which one decoding case relies on.
  std::string bytes = name + std::string(13 - name.size(), '\0');
  // The low byte goes first: 10000 is 0x2710 and becomes 10 27, and -1 becomes FF FF. `length` is
  // separate from the text's size so that a case can state a length its text does not have.
  bytes += static_cast<char>(length & 0xFF);
  bytes += static_cast<char>((length >> 8) & 0xFF);
  return bytes + text;
}
std::string EntryBytes(const std::string& name, const std::string& text) {
  return EntryBytes(name, text, static_cast<int>(text.size()));
}

// The entries as "NAME=TEXT" for a comparison that shows them all.
std::vector<std::string> Shown(const ExtendedDescriptions& descriptions) {
  std::vector<std::string> shown;
  for (const ExtendedDescription& entry : descriptions.entries) {
    shown.push_back(entry.name + "=" + entry.text);
  }
  return shown;
}

// This entry takes 35 bytes, 15 of header and 20 of text; the next takes 19, with 4 of text. The
// cuts in the tests below are counted from these sizes.
const std::string kZed = EntryBytes("ZED     .TXT", "Line one\r\nLine two\r\n");
const std::string kAbc = EntryBytes("ABC     .ZIP", "diz\n");

TEST(ExtendedDescriptions, DecodesEveryEntryAndStopsAtATornOrOverlongEnd) {
  const std::string whole = kZed + kAbc;
  const std::vector<std::string> both = {"ZED     .TXT=Line one\r\nLine two\r\n",
                                         "ABC     .ZIP=diz\n"};
  const std::vector<std::string> first = {both[0]};
  // The cuts at 5, 14 and 16 bytes fall in the name, between the two length bytes and after the
  // first byte of text. After the negative length a whole entry follows and must not be found, as
  // nothing tells where it starts. The lengths 10000 and 9999 stand on either side of the limit:
  // the first is passed over and reading goes on behind it.
  struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> entries;
    // When an entry stops the reading, this is where that entry begins; a dropped entry is still
    // counted in, as in 35 + 15 + 10000.
    size_t read_length;
    int dropped;
  } cases[] = {
      {"an empty file", "", {}, 0, 0},
      {"two entries", whole, both, whole.size(), 0},
      {"the second cut in its name", kZed + kAbc.substr(0, 5), first, kZed.size(), 0},
      {"the second cut in its length", kZed + kAbc.substr(0, 14), first, kZed.size(), 0},
      {"the second cut in its text", kZed + kAbc.substr(0, 16), first, kZed.size(), 0},
      {"a length past the end", kZed + EntryBytes("ABC     .ZIP", "diz", 400), first, kZed.size(),
       0},
      {"a negative length", kZed + EntryBytes("ABC     .ZIP", "", -1) + kAbc, first, kZed.size(),
       0},
      {"a length of 10000 passed over", EntryBytes("BIG     .ZIP", std::string(10000, 'x')) + kZed,
       first, kZed.size() + 15 + 10000, 1},
      {"a length of 9999 kept",
       EntryBytes("BIG     .ZIP", std::string(9999, 'x')),
       {"BIG     .ZIP=" + std::string(9999, 'x')},
       15 + 9999,
       0},
      {"a name of 13 bytes without its NUL",
       EntryBytes("ABCDEFGHIJKLM", "t"),
       {"ABCDEFGHIJKLM=t"},
       16,
       0},
      {"an empty text", EntryBytes("E       .   ", ""), {"E       .   ="}, 15, 0},
  };
  for (const auto& c : cases) {
    ExtendedDescriptions decoded = DecodeExtendedDescriptions(c.bytes);
    EXPECT_EQ(Shown(decoded), c.entries) << c.name;
    EXPECT_EQ(decoded.read_length, c.read_length) << c.name;
    EXPECT_EQ(decoded.dropped, c.dropped) << c.name;
  }
}

TEST(ExtendedDescriptions, DecodesEveryCutOfAFileWithoutFailing) {
  const std::string whole = kZed + kAbc + kZed;
  for (size_t length = 0; length <= whole.size(); ++length) {
    ExtendedDescriptions decoded = DecodeExtendedDescriptions(whole.substr(0, length));
    // The file has 89 bytes, with entries ending at 35, 54 and 89. A cut at 53 therefore gives one
    // entry and a cut at 54 gives two.
    const size_t expected = length >= whole.size()                ? 3
                            : length >= kZed.size() + kAbc.size() ? 2
                            : length >= kZed.size()               ? 1
                                                                  : 0;
    EXPECT_EQ(decoded.entries.size(), expected) << length;
    EXPECT_LE(decoded.read_length, length) << length;
  }
}

TEST(ExtendedDescriptions, EncodesWhatItDecodes) {
  const std::string whole = kZed + kAbc + EntryBytes("E       .   ", "");
  EXPECT_EQ(EncodeExtendedDescriptions(DecodeExtendedDescriptions(whole)), whole);
  // Bytes after a name's NUL are written as NULs, as the board writes them.
  std::string dirty = kAbc;
  // Byte 12 is the last of the name field and byte 11 held the P of ZIP. With the NUL put there
  // the name ends at ".ZI", and the x behind it must not come back.
  dirty[12] = 'x';
  dirty[11] = '\0';
  EXPECT_EQ(EncodeExtendedDescriptions(DecodeExtendedDescriptions(dirty)),
            EntryBytes("ABC     .ZI", "diz\n"));
}

TEST(ExtendedDescriptions, FindsTheFirstEntryOfANameMatchedByteForByte) {
  const ExtendedDescriptions decoded = DecodeExtendedDescriptions(
      EntryBytes("ZED     .TXT", "first") + kAbc + EntryBytes("ZED     .TXT", "second"));
  struct {
    const char* name;
    std::string looked_for;
    const char* text;  // nullptr: none
  } cases[] = {
      {"doubled name", "ZED     .TXT", "first"},
      {"single name", "ABC     .ZIP", "diz\n"},
      {"other case", "zed     .txt", nullptr},
      {"unpadded", "ZED.TXT", nullptr},
      {"empty", "", nullptr},
  };
  for (const auto& c : cases) {
    const ExtendedDescription* found = FindExtendedDescription(decoded, c.looked_for);
    if (c.text == nullptr) {
      EXPECT_EQ(found, nullptr) << c.name;
    } else {
      // ASSERT rather than EXPECT, since the next line dereferences the pointer.
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(found->text, c.text) << c.name;
    }
  }
}

TEST(ExtendedDescriptions, DropsEveryEntryOfTheNamesGiven) {
  ExtendedDescriptions decoded = DecodeExtendedDescriptions(
      EntryBytes("ZED     .TXT", "first") + kAbc + EntryBytes("ZED     .TXT", "second") +
      EntryBytes("KEEP    .ME ", "kept"));
  // The three are both ZED entries and the ABC one; a name without an entry adds nothing to the
  // count.
  EXPECT_EQ(DropExtendedDescriptions(&decoded, {"ZED     .TXT", "ABC     .ZIP", "NONE    .ZIP"}),
            3u);
  EXPECT_EQ(Shown(decoded), std::vector<std::string>{"KEEP    .ME =kept"});
  // Names match by exact bytes, so lower case removes nothing.
  EXPECT_EQ(DropExtendedDescriptions(&decoded, {"keep    .me "}), 0u);
}

TEST(ExtendedDescriptions, PutLeavesExactlyOneEntryOfTheName) {
  const std::string doubled =
      EntryBytes("ZED     .TXT", "first") + kAbc + EntryBytes("ZED     .TXT", "second");
  struct {
    const char* name;
    std::string put_name, put_text;
    bool taken;
    // Left empty for a refused case, and for the longest text, where only the read-back below
    // checks the result.
    std::vector<std::string> entries;
  } cases[] = {
      {"a doubled name replaced",
       "ZED     .TXT",
       "new",
       true,
       {"ZED     .TXT=new", "ABC     .ZIP=diz\n"}},
      {"a new name added",
       "NEW     .ARJ",
       "hello\n",
       true,
       {"ZED     .TXT=first", "ABC     .ZIP=diz\n", "ZED     .TXT=second", "NEW     .ARJ=hello\n"}},
      {"the longest text", "NEW     .ARJ", std::string(9999, 't'), true, {}},
      {"a text too long", "ZED     .TXT", std::string(10000, 't'), false, {}},
      {"a name too long", "ZED     .TXTX", "x", false, {}},
      {"an empty name", "", "x", false, {}},
      {"a name with a NUL", std::string("ZED\0", 4), "x", false, {}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh decoding, so that no change carries over into the next.
    ExtendedDescriptions decoded = DecodeExtendedDescriptions(doubled);
    EXPECT_EQ(PutExtendedDescription(&decoded, c.put_name, c.put_text), c.taken) << c.name;
    if (!c.taken) {
      // Comparing the encoded bytes covers all the entries at once. The text that is too long is
      // put under a name that exists, so a refusal that came after a partial change would show
      // here.
      EXPECT_EQ(EncodeExtendedDescriptions(decoded), doubled) << c.name << ": unchanged";
      continue;
    }
    if (!c.entries.empty()) {
      EXPECT_EQ(Shown(decoded), c.entries) << c.name;
    }
    // Written and read back, the name has exactly its one entry.
    ExtendedDescriptions again = DecodeExtendedDescriptions(EncodeExtendedDescriptions(decoded));
    int count = 0;
    // The comparison adds 1 for each match, so a second entry left under the name would make 2.
    for (const ExtendedDescription& entry : again.entries) count += entry.name == c.put_name;
    EXPECT_EQ(count, 1) << c.name;
    ASSERT_NE(FindExtendedDescription(again, c.put_name), nullptr) << c.name;
    EXPECT_EQ(FindExtendedDescription(again, c.put_name)->text, c.put_text) << c.name;
  }
}

}  // namespace
}  // namespace kordelan
