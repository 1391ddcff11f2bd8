/*
 * Checks line reading, record access and table sizing at their edges, through numbered channels
 * opened on files that a ChannelBench holds. Line cases go through LinesOf, which lets AtEndOfFile
 * decide when to stop calling ReadLine, so the two must agree on where the input ends. Failures
 * are observed as the condition ConditionOf returns for a call. Where a test compares a file's
 * final bytes, it closes the channels first and then reads the file back through the bench.
 */
#include "runtime/records.h"

#include <gtest/gtest.h>

#include "runtime/channel_test.h"

namespace kordelan {
namespace {

// Every line of `bytes` read up to its end, and the condition that ended it.
std::vector<std::string> LinesOf(ChannelBench& bench, const std::string& bytes) {
  bench.Write("LINES.TXT", bytes);
  OpenChannel(bench.io, "I", 1, "LINES.TXT");
  std::vector<std::string> lines;
  while (!AtEndOfFile(bench.io, 1)) lines.push_back(ReadLine(bench.io, 1));
  // One read more after the reported end must fail, or AtEndOfFile stopped the loop too early.
  EXPECT_EQ(bench.ConditionOf([&] { ReadLine(bench.io, 1); }), kInputPastEndOfFile);
  CloseChannel(bench.io, 1);
  return lines;
}

TEST(ReadLineTest, CrEndsALineAndALoneLfStaysInIt) {
  using Lines = std::vector<std::string>;
  // What came before a CR decides its meaning. In "A\n\r\rB\r" the first CR follows a lone LF and
  // is kept, while the second follows a CR and ends the line, giving "A\n\r" and then "B". The
  // 511-byte cases put the CR at byte 512 and its LF at byte 513.
  struct {
    const char* what;
    // Cases with NULs pass an explicit length, since a plain literal would end at the first NUL.
    std::string bytes;
    Lines expected;
  } cases[] = {
      {"CR LF lines, last without end", "AB\r\nCD", {"AB", "CD"}},
      {"a lone LF stays", "A\nB\r\n", {"A\nB"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"LF only reads as one line", "A\nB\nC\n", {"A\nB\nC\n"}},
      {"CR after a lone LF stays", "A\n\rB\r", {"A\n\rB"}},
      {"LF after a kept CR is lone again", "A\n\r\n\rB", {"A\n\r\n\rB"}},
      {"NULs are invisible", std::string("A\0B\r\0\nC", 7), {"AB", "C"}},
      {"NUL between LF and CR", std::string("A\n\0\rB", 5), {"A\n\rB"}},
      {"the lone-LF rule starts afresh each line", "A\n\r\rB\r", {"A\n\r", "B"}},
      {"Ctrl-Z ends the file",
       "A\r\nB\x1a"
       "C\r\n",
       {"A", "B"}},
      {"NULs only", std::string("\0\0\0", 3), {}},
      {"empty", "", {}},
      {"Ctrl-Z only", "\x1a", {}},
      {"CR LF split across the buffer",
       std::string(511, 'x') + "\r\nY",
       {std::string(511, 'x'), "Y"}},
      {"CR at the buffer's end, LF after it",
       std::string(511, 'x') + "\r" + std::string("\nZ"),
       {std::string(511, 'x'), "Z"}},
  };
  for (const auto& c : cases) {
    ChannelBench bench;
    EXPECT_EQ(LinesOf(bench, c.bytes), c.expected) << c.what;
  }
}

TEST(ReadLineTest, LineOverTheTextLimitFails) {
  ChannelBench bench;
  // The first line is exactly at the 32767-byte limit, its CR LF not counted; the second is one
  // byte over.
  bench.Write("LONG.TXT", std::string(32767, 'a') + "\r\n" + std::string(32768, 'b'));
  OpenChannel(bench.io, "I", 1, "LONG.TXT");
  EXPECT_EQ(ReadLine(bench.io, 1).size(), 32767u);
  EXPECT_EQ(bench.ConditionOf([&] { ReadLine(bench.io, 1); }), kIllegalFunctionCall);
}

TEST(ReadLineTest, WrongChannelsFail) {
  ChannelBench bench;
  OpenChannel(bench.io, "O", 1, "OUT.TXT");
  bench.Write("R.DAT", "");
  OpenChannel(bench.io, "R", 2, "R.DAT", 10);
  // On an output channel the two calls differ: ReadLine reports the end of input, AtEndOfFile a
  // bad mode.
  EXPECT_EQ(bench.ConditionOf([&] { ReadLine(bench.io, 1); }), kInputPastEndOfFile);
  EXPECT_EQ(bench.ConditionOf([&] { AtEndOfFile(bench.io, 1); }), kBadFileMode);
  EXPECT_EQ(bench.ConditionOf([&] { ReadLine(bench.io, 2); }), kBadFileMode);
  int tolerated = 0;
  // With a pointer given, the failure on the unopened channel 3 comes back through it and nothing
  // is raised.
  EXPECT_EQ(bench.ConditionOf([&] { ReadLine(bench.io, 3, &tolerated); }), kNoCondition);
  EXPECT_EQ(tolerated, kBadFileNameOrNumber);
}

TEST(RecordTest, ReadsBeyondTheEndGiveNulsAndWritesLengthenTheFile) {
  ChannelBench bench;
  bench.Write("R.DAT", std::string(288, 'r'));
  OpenChannel(bench.io, "R", 1, "R.DAT", 144);
  unsigned char record[144];
  // Filled beforehand so that the NULs expected below can only come from the read. Record 3 starts
  // at offset 288, exactly the file's end.
  std::memset(record, 'x', sizeof record);
  ReadRecord(bench.io, 1, 3, record, sizeof record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 144), std::string(144, '\0'));
  ReadRecord(bench.io, 1, 2, record, sizeof record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 144), std::string(144, 'r'));

  std::memset(record, 'w', sizeof record);
  WriteRecord(bench.io, 1, 3, record, sizeof record);
  EXPECT_EQ(ChannelLength(bench.io, 1), 432);
  ReadRecord(bench.io, 1, 3, record, sizeof record);
  EXPECT_EQ(record[0], 'w');
  CloseChannel(bench.io, 1);
  EXPECT_EQ(bench.Read("R.DAT"), std::string(288, 'r') + std::string(144, 'w'));
}

TEST(RecordTest, BadRecordAccessChangesNothing) {
  ChannelBench bench;
  bench.Write("R.DAT", std::string(144, 'r'));
  OpenChannel(bench.io, "R", 1, "R.DAT", 144);
  OpenChannel(bench.io, "I", 2, "R.DAT");
  // One byte longer than the record length, so the case with size 145 still has a real buffer
  // behind it.
  unsigned char record[145];
  std::memset(record, 'v', sizeof record);
  struct {
    const char* what;
    int channel;
    // For 0x2000000 the offset is 33554431 * 144 = 4831838064, above 2^32.
    int64_t n;
    size_t size;
    int expected;
  } cases[] = {
      {"record 0", 1, 0, 144, kBadRecordNumber},
      {"offset beyond 32 bits", 1, 0x2000000, 144, kBadRecordNumber},
      {"variable too long", 1, 1, 145, kBadRecordLength},
      {"sequential channel", 2, 1, 144, kBadFileMode},
      {"channel not open", 3, 1, 144, kBadFileNameOrNumber},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        bench.ConditionOf([&] { return ReadRecord(bench.io, c.channel, c.n, record, c.size); }),
        c.expected)
        << c.what;
    EXPECT_EQ(
        bench.ConditionOf([&] { return WriteRecord(bench.io, c.channel, c.n, record, c.size); }),
        c.expected)
        << c.what;
    EXPECT_EQ(record[0], 'v') << c.what;
  }
  CloseAllChannels(bench.io);
  EXPECT_EQ(bench.Read("R.DAT"), std::string(144, 'r'));
}

TEST(RecordTest, RandomOpenCreatesAMissingFile) {
  ChannelBench bench;
  OpenChannel(bench.io, "R", 1, "NEW.DAT", 144);
  EXPECT_EQ(ChannelLength(bench.io, 1), 0);
  // With the last argument true, a missing file is an error and is not created.
  EXPECT_EQ(bench.ConditionOf([&] { return OpenChannel(bench.io, "R", 2, "GONE.DAT", 144, true); }),
            kFileNotFound);
}

TEST(RecordTableTest, TablesHoldUpToTheirLimits) {
  ChannelBench bench;
  // The limit is not just total bytes: 929 records of 141 bytes take 130989, under
  // kRecordTableBytes, yet are refused. 928 is twice the 464 whole records that fit in
  // kRecordTableSegment, as 910 is twice 455 for 144 bytes.
  struct {
    size_t record_size;
    int64_t n;
    int expected;
  } cases[] = {
      {141, 928, 0},
      {141, 929, kSubscriptOutOfRange},
      {144, 910, 0},
      {144, 911, kSubscriptOutOfRange},
      {144, 0, kSubscriptOutOfRange},
      {141, -1, kSubscriptOutOfRange},
  };
  for (const auto& c : cases) {
    // Both tables start with three entries, so a size of 0 after a refusal shows that the old
    // contents went before the check.
    std::vector<std::array<unsigned char, 141>> areas(3);
    std::vector<std::array<unsigned char, 144>> files(3);
    int condition = bench.ConditionOf([&] {
      if (c.record_size == 141)
        SizeRecordTable(areas, c.n);
      else
        SizeRecordTable(files, c.n);
    });
    EXPECT_EQ(condition, c.expected) << c.record_size << " x " << c.n;
    size_t size = c.record_size == 141 ? areas.size() : files.size();
    EXPECT_EQ(size, condition == 0 ? static_cast<size_t>(c.n) : 0u)
        << c.record_size << " x " << c.n;
  }
}

}  // namespace
}  // namespace kordelan
