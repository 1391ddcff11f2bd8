/*
 * Exercises numbered channels from open to close: the conditions an open can meet, what output,
 * console and screen channels send to the host and when, and what a channel costs the text store.
 * A bench holds the channel table, the store and a host directory that the cases fill and read
 * back directly, so results are judged by the bytes that reached the host. ConditionOf turns a
 * call that may raise a failure into a condition number, with 0 for success. Most cases are rows
 * of a table run through one loop, which either clears the channels after a row or starts with a
 * new bench.
 */
#include "runtime/channel.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/channel_test.h"
#include "runtime/records.h"
#include "support/fault_host.h"

namespace kordelan {
namespace {

TEST(ChannelTest, LowestFreeChannelFillsTheFirstGap) {
  ChannelBench bench;
  bench.Write("A", "a");
  // Three channels share one file here: input channels may do so, while an output channel claims
  // its path alone.
  for (int n : {1, 2, 4}) OpenChannel(bench.io, "I", n, "A");
  EXPECT_EQ(LowestFreeChannel(bench.io), 3);
  EXPECT_EQ(CloseChannel(bench.io, 0), 0);    // passed over
  EXPECT_EQ(CloseChannel(bench.io, 200), 0);  // never opened
}

TEST(ChannelTest, OpenFailuresHaveTheirNumbers) {
  ChannelBench bench;
  bench.Write("A", "a");
  struct {
    const char* what;
    std::string mode;
    int number;
    std::string name;
    int record_length;
    // The condition the open must meet, or 0 when the channel must open.
    int expected;
  } cases[] = {
      {"unknown mode letter", "X", 1, "A", 0, kBadFileMode},
      {"empty mode", "", 1, "A", 0, kBadFileMode},
      {"record length 0", "R", 1, "A", 0, kIllegalFunctionCall},
      {"channel 0", "I", 0, "A", 0, kBadFileNameOrNumber},
      {"channel 256", "I", 256, "A", 0, kBadFileNameOrNumber},
      {"empty name", "I", 1, "", 0, kBadFileNameOrNumber},
      {"console for input", "I", 1, "CONS:", 0, kBadFileMode},
      {"keyboard for output", "O", 1, "kybd:", 0, kBadFileMode},
      {"keyboard for input", "I", 1, "KYBD:", 0, kDeviceUnavailable},
      {"printer", "O", 1, "LPT1:", 0, kDeviceUnavailable},
      {"pipe", "O", 1, "PIPE:", 0, kDeviceUnavailable},
      {"missing input file", "I", 1, "NONE", 0, kFileNotFound},
      {"lower-case mode letter opens", "i", 1, "a", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bench.ConditionOf(
                  [&] { return OpenChannel(bench.io, c.mode, c.number, c.name, c.record_length); }),
              c.expected)
        << c.what;
    // The last row does open channel 1. Closing after every row keeps such a channel from holding
    // the number when another row follows.
    CloseAllChannels(bench.io);
  }
}

// The console is read between the writes with no close, so a few bytes held back in a 512-byte
// buffer would show up as missing.
TEST(ChannelTest, ConsoleWritesEachMessageAtOnceWithoutFF) {
  ChannelBench bench;
  OpenChannel(bench.io, "O", 1, "CONS:");
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // B would be read as part of the escape.
  ChannelWrite(bench.io, 1,
               "A\xff"
               "B");
  EXPECT_EQ(bench.Console(), "AB");
  ChannelWriteLine(bench.io, 1, "C");
  EXPECT_EQ(bench.Console(), "ABC\r\n");
  // "CONS" without its colon is a file.
  OpenChannel(bench.io, "O", 2, "CONS");
  ChannelWrite(bench.io, 2, "file");
  // Four bytes do not fill the buffer of a disk file, so they are sure to be in the file only once
  // the close has written them out.
  CloseChannel(bench.io, 2);
  EXPECT_EQ(bench.Read("CONS"), "file");
}

TEST(ChannelTest, ScreenEndsLinesWithCrAndStartsANewLineBeforePassingColumn80) {
  // One write to the screen: of a text (ChannelWrite) or of a line
  // (ChannelWriteLine).
  enum Kind { kText, kLine };
  struct Write {
    Kind kind;
    std::string text;
  };
  // Column 80 itself may be filled: 70 + 10 stays on the line, while 70 + 11 would reach 81 and
  // gets a CR first. After a break inside a text, only what follows it counts: "\rBC" leaves
  // column 2, so 78 more bytes fit and the next one starts a new line.
  struct {
    const char* name;
    std::vector<Write> writes;
    std::string expected;  // every byte the console receives
  } cases[] = {
      {"a line ends with CR alone", {{kLine, "ABC"}, {kLine, ""}}, "ABC\r\r"},
      {"a text that ends at column 80 stays on the line",
       {{kText, std::string(70, 'a')}, {kText, std::string(10, 'b')}},
       std::string(70, 'a') + std::string(10, 'b')},
      {"a text that would pass column 80 starts a new line",
       {{kText, std::string(70, 'a')}, {kText, std::string(11, 'b')}},
       std::string(70, 'a') + "\r" + std::string(11, 'b')},
      {"an empty text at column 80 adds nothing",
       {{kText, std::string(80, 'a')}, {kText, ""}},
       std::string(80, 'a')},
      {"at column 0 a text longer than the line is written whole",
       {{kText, std::string(100, 'a')}},
       std::string(100, 'a')},
      {"a text after an overlong one starts a new line",
       {{kText, std::string(100, 'a')}, {kText, "B"}},
       std::string(100, 'a') + "\rB"},
      {"the CR that ends a line puts the next text at column 0",
       {{kLine, "ABC"}, {kText, std::string(80, 'x')}},
       "ABC\r" + std::string(80, 'x')},
      {"a line whose text ends at column 80 stays on the line; its CR is no part of it",
       {{kText, std::string(70, 'a')}, {kLine, std::string(10, 'b')}},
       std::string(70, 'a') + std::string(10, 'b') + "\r"},
      {"a line whose text would pass column 80 starts a new line first",
       {{kText, std::string(75, 'a')}, {kLine, std::string(10, 'd')}},
       std::string(75, 'a') + "\r" + std::string(10, 'd') + "\r"},
      {"the column counts afresh after an inserted CR",
       {{kText, std::string(70, 'a')},
        {kText, std::string(20, 'b')},
        {kText, std::string(60, 'c')},
        {kText, "d"}},
       std::string(70, 'a') + "\r" + std::string(20, 'b') + std::string(60, 'c') + "\rd"},
      {"a CR inside a text puts the column back to 0",
       {{kText, std::string(70, 'a') + "\rBC"}, {kText, std::string(78, 'x')}, {kText, "Y"}},
       std::string(70, 'a') + "\rBC" + std::string(78, 'x') + "\rY"},
      {"an LF inside a text puts the column back to 0",
       {{kText, "AB\nCDE"}, {kText, std::string(77, 'x')}, {kText, "Y"}},
       "AB\nCDE" + std::string(77, 'x') + "\rY"},
      {"0xFF bytes are dropped",
       {{kText,
         "A\xff"
         "B"},
        {kLine, "\xff"}},
       "AB\r"},
  };
  for (const auto& c : cases) {
    // A new bench for each row, so that the column starts at 0 and the console holds that row's
    // bytes alone.
    ChannelBench bench;
    OpenChannel(bench.io, "O", 1, "SCRN:");
    int tolerated = 0;
    for (const Write& w : c.writes) {
      // The results are or-ed together, so the total is 0 only if every write of the row returned
      // 0.
      tolerated |= w.kind == kLine ? ChannelWriteLine(bench.io, 1, w.text)
                                   : ChannelWrite(bench.io, 1, w.text);
    }
    EXPECT_EQ(bench.Console(), c.expected) << c.name;
    EXPECT_EQ(tolerated, 0) << c.name;
  }
}

TEST(ChannelTest, OutputKeepsOldContentUntilTheFirstWriteOut) {
  ChannelBench bench;
  bench.Write("OLD.TXT", std::string(10000, 'o'));
  OpenChannel(bench.io, "O", 1, "OLD.TXT");
  // Three bytes stay in the buffer, so the old 10000 must still be there afterwards. The close
  // then has to discard them all, or a tail of them would follow "new".
  ChannelWrite(bench.io, 1, "new");
  EXPECT_EQ(bench.Read("OLD.TXT"), std::string(10000, 'o'));
  CloseChannel(bench.io, 1);
  EXPECT_EQ(bench.Read("OLD.TXT"), "new");

  bench.Write("EMPTIED.TXT", std::string(10000, 'o'));
  OpenChannel(bench.io, "O", 1, "EMPTIED.TXT");
  // Nothing was written, yet the close must still discard the old content, so a write-out with an
  // empty buffer cannot simply be skipped.
  CloseChannel(bench.io, 1);
  EXPECT_EQ(bench.Read("EMPTIED.TXT"), "");
}

TEST(ChannelTest, OutputOnAPathAlreadyOpenFails) {
  ChannelBench bench;
  OpenChannel(bench.io, "O", 1, "OUT.TXT");
  // Number 2 is free, so the refusal comes from the path, which is matched without regard to case.
  EXPECT_EQ(bench.ConditionOf([&] { return OpenChannel(bench.io, "O", 2, "out.txt"); }),
            kFileAlreadyOpen);
  // Here both the number and the path are taken by the output channel.
  EXPECT_EQ(bench.ConditionOf([&] { return OpenChannel(bench.io, "I", 1, "OUT.TXT"); }),
            kFileAlreadyOpen);
}

TEST(ChannelTest, ProbeFileNeverLeavesAChannelOpen) {
  ChannelBench bench;
  bench.Write("HERE.TXT", "x");
  std::filesystem::create_directory(bench.Path("SUB"));
  struct {
    std::string name;
    bool found;
    int condition;
  } cases[] = {
      {"HERE.TXT", true, 0},
      {"here.txt", true, 0},
      {"", false, kBadFileNameOrNumber},
      {"MISSING.TXT", false, kFileNotFound},
      {"NODIR\\MISSING.TXT", false, kPathNotFound},
      {"A+B", false, kBadFileName},
      {"ABCDEFGHI.TXT", false, kBadFileName},
      {"WILD*.TXT", false, kBadFileName},
      {"SUB", false, kPathFileAccessError},
  };
  for (const auto& c : cases) {
    int result = -1;
    // A tolerated failure is the probe's "not found", and no failure.
    int condition = bench.ConditionOf([&] { result = ProbeFile(bench.io, c.name); });
    EXPECT_EQ(condition, IsTolerated(c.condition) ? kNoCondition : c.condition) << c.name;
    // When the run ended inside the probe, nothing was assigned and the result is still -1, so it
    // is looked at only after a normal return.
    if (condition == 0) {
      EXPECT_EQ(result != 0, c.found) << c.name;
    }
    // Checked for the failing names too: channel 1 must be free again whatever the probe met.
    EXPECT_EQ(LowestFreeChannel(bench.io), 1) << c.name;
  }
}

// A length is taken as an input channel would open the file, with the same
// conditions and the same charge to the store, and no channel is left.
TEST(ChannelTest, TakingALengthOpensAsAnInputChannelWould) {
  ChannelBench bench;
  bench.Write("HERE.TXT", "four");
  std::filesystem::create_directory(bench.Path("SUB"));
  std::filesystem::create_symlink("HERE.TXT", bench.Path("LINK.TXT"));
  std::filesystem::create_symlink("SUB", bench.Path("SUBLINK"));
  // A plain open of a FIFO for reading waits until a writer comes, and none does here, so the row
  // finishes only if neither way of opening waits.
  ASSERT_EQ(::mkfifo(bench.Path("PIPE").c_str(), 0644), 0);
  for (std::string name :
       {"HERE.TXT", "here.txt", "", "MISSING.TXT", "NODIR\\MISSING.TXT", "A+B", "WILD*.TXT", "SUB",
        "LINK.TXT", "SUBLINK", "PIPE", "CONS:", "KYBD:", "LPT1:"}) {
    // The real open supplies the expected condition, so the two paths are compared with each other
    // and not with a fixed list.
    int expected = bench.ConditionOf([&] { return OpenChannel(bench.io, "I", 1, name); });
    CloseAllChannels(bench.io);
    int64_t length = -1;
    EXPECT_EQ(TakeFileLength(bench.io, name, &length), expected) << name;
    if (expected == 0) {
      // The names that open all lead to the same four-byte file, directly, in lower case or
      // through the link.
      EXPECT_EQ(length, 4) << name;
    }
    EXPECT_EQ(LowestFreeChannel(bench.io), 1) << name;
    EXPECT_EQ(bench.store.used(), 0) << name;
  }
  // No room in the store for the channel block it would take.
  const int64_t block =
      kSequentialBufferSize + TextCost(std::string("C:\\HERE.TXT").size()) + kChannelStateCost;
  // Leaves one byte less than the block needs. The block is 512 for the buffer, the cost of the
  // 11-character expanded name and 40 for the state.
  ASSERT_TRUE(bench.store.Take(kTextAreaSize - block + 1));
  int64_t length = -1;
  EXPECT_EQ(TakeFileLength(bench.io, "HERE.TXT", &length), kOutOfMemory);
  bench.store.Give(1);
  EXPECT_EQ(TakeFileLength(bench.io, "HERE.TXT", &length), 0);
  // Only what the test itself took is still charged, so the block was given back after it had just
  // fitted.
  EXPECT_EQ(bench.store.used(), kTextAreaSize - block);
}

TEST(ChannelTest, FullDiskClosesTheOutputChannel) {
  // Declared before the bench, which keeps a pointer to it, so that it is destroyed after the
  // bench.
  FaultHost host;
  ChannelBench bench(&host);
  OpenChannel(bench.io, "O", 1, "OUT.TXT");
  host.Arm(static_cast<unsigned>(HostCall::Write), 1, ENOSPC);
  // 600 bytes overflow the 512-byte buffer, so the failing host write happens inside this call and
  // not at a later close.
  EXPECT_EQ(bench.ConditionOf([&] { return ChannelWrite(bench.io, 1, std::string(600, 'x')); }),
            kDiskFull);
  EXPECT_EQ(FindChannel(bench.io, 1), nullptr);
}

TEST(ChannelTest, ChannelBlocksAreChargedToTheTextStore) {
  ChannelBench bench;
  OpenChannel(bench.io, "O", 1, "CONS:");
  // A device is charged for its name as given, the five characters of "CONS:", and for a full
  // sequential buffer.
  EXPECT_EQ(bench.store.used(), kSequentialBufferSize + TextCost(5) + kChannelStateCost);
  bench.Write("R.DAT", "");
  OpenChannel(bench.io, "R", 2, "R.DAT", 144);
  // A random channel pays for its record length, 144, in place of the 512-byte buffer, and for the
  // expanded name with its drive.
  EXPECT_EQ(bench.store.used(), kSequentialBufferSize + TextCost(5) + kChannelStateCost + 144 +
                                    TextCost(std::string("C:\\R.DAT").size()) + kChannelStateCost);
  CloseAllChannels(bench.io);
  EXPECT_EQ(bench.store.used(), 0);
  // The 100 bytes left are fewer than the buffer alone needs.
  ASSERT_TRUE(bench.store.Take(kTextAreaSize - 100));
  EXPECT_EQ(bench.ConditionOf([&] { return OpenChannel(bench.io, "O", 1, "CONS:"); }),
            kOutOfMemory);
}

}  // namespace
}  // namespace kordelan
