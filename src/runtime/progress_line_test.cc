// The progress line's bytes through its terminal and clock: nothing before
// the work has lasted a while, nothing on a terminal that is none or with
// the line turned off, a redraw at most every quarter second, and the line
// taken off again.
#include "runtime/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace kordelan {
namespace {

// Collects the writes in one string, which the tests clear between steps to see just what the next
// call sends.
class FakeTerminal : public ProgressTerminal {
 public:
  explicit FakeTerminal(bool terminal) : terminal_(terminal) {}
  bool IsTerminal() override { return terminal_; }
  void Write(const std::string& bytes) override { written += bytes; }
  std::string written;

 private:
  bool terminal_;
};

constexpr int64_t kMs = 1'000'000;

TEST(ProgressLine, IsDrawnInPlaceOnceTheWorkHasLastedAndNotMoreOftenThanAQuarterSecond) {
  FakeTerminal terminal(true);
  // The clock starts away from zero, so only the difference from Begin can make the line due.
  int64_t now = 5000 * kMs;
  ProgressLine line(
      terminal, [&] { return now; }, true);
  line.Begin("Hashing files", 4, 4'000'000);
  now += 1999 * kMs;
  line.Advance(1, 900'000);
  EXPECT_EQ(terminal.written, "") << "not before two seconds";
  now += 1 * kMs;
  // Exactly 2 seconds have passed, which is enough: 1,000,000 bytes in 2 seconds are 500.0 KB/s,
  // and the remaining three quarters take 6 seconds.
  line.Advance(1, 1'000'000);
  EXPECT_EQ(terminal.written, "\rHashing files: 1 of 4, 500.0 KB/s, 0:06 left\x1b[K");
  terminal.written.clear();
  now += 249 * kMs;
  line.Advance(2, 2'000'000);
  EXPECT_EQ(terminal.written, "") << "drawn a quarter second ago";
  // This completes 250 ms since the last draw. At 2.25 seconds 3,000,000 bytes make 1.3 MB/s, and
  // the 0.75 seconds left round to 0:01.
  now += 1 * kMs;
  line.Advance(3, 3'000'000);
  EXPECT_EQ(terminal.written, "\rHashing files: 3 of 4, 1.3 MB/s, 0:01 left\x1b[K");
  terminal.written.clear();
  line.Erase();
  EXPECT_EQ(terminal.written, "\r\x1b[K") << "taken off before a console message";
  terminal.written.clear();
  // Less than the redraw interval, to show that Redraw does not wait for it.
  now += 100 * kMs;
  line.Redraw();
  EXPECT_EQ(terminal.written, "\rHashing files: 3 of 4, 1.3 MB/s, 0:01 left\x1b[K")
      << "the same line put back at once below the message";
  terminal.written.clear();
  line.Redraw();
  EXPECT_EQ(terminal.written, "") << "it is on the screen already";
  line.Erase();
  // The line is already off the screen here, so the second Erase, End and the Redraw after it must
  // all stay silent.
  terminal.written.clear();
  line.Erase();
  line.End();
  line.Redraw();
  EXPECT_EQ(terminal.written, "") << "nothing left to take off or put back";
  // Long past both time limits, so only the ended work can keep this Advance from drawing.
  now += 10'000 * kMs;
  line.Advance(4, 4'000'000);
  EXPECT_EQ(terminal.written, "") << "the work has ended";
}

TEST(ProgressLine, IsNeverDrawnWhereStandardErrorIsNoTerminalOrWhenTurnedOff) {
  struct {
    const char* name;
    bool terminal;
    bool enabled;
  } cases[] = {{"no terminal", false, true}, {"turned off", true, false}};
  for (const auto& c : cases) {
    FakeTerminal terminal(c.terminal);
    int64_t now = 0;
    {
      ProgressLine line(
          terminal, [&] { return now; }, c.enabled);
      line.Begin("Areas", 10, 0);
      // Ten seconds of work, well beyond the two after which a line that may be shown would
      // appear.
      for (int i = 1; i <= 10; ++i) {
        now += 1000 * kMs;
        line.Advance(i, i * 1000);
      }
      // The inner scope ends next, so the destructor has also run before the output is checked.
      line.End();
    }
    EXPECT_EQ(terminal.written, "") << c.name;
  }
}

TEST(ProgressLine, TextSaysDoneTotalRateAndTimeLeft) {
  struct {
    const char* name;
    uint64_t done, total, bytes, total_bytes;
    int64_t elapsed_ns;
    const char* text;
  } cases[] = {
      {"bytes below a kilobyte a second", 1, 3, 900, 0, 1000 * kMs,
       "W: 1 of 3, 900 B/s, 0:02 left"},
      {"no total known", 7, 0, 0, 0, 2000 * kMs, "W: 7, 0 B/s, --:-- left"},
      {"nothing done yet", 0, 5, 0, 100, 3000 * kMs, "W: 0 of 5, 0 B/s, --:-- left"},
      {"an hour and more left", 1, 100, 1'000'000'000, 100'000'000'000, 40'000 * kMs,
       "W: 1 of 100, 25.0 MB/s, 1:06:00 left"},
      {"all done", 5, 5, 5'000, 5'000, 2000 * kMs, "W: 5 of 5, 2.5 KB/s, 0:00 left"},
  };
  // With 1 of 100 done in 40 seconds, 40 * 0.99 / 0.01 gives 3960 seconds, or 1:06:00. The first
  // case has no byte total, so its time comes from the items: 1 of 3 in one second leaves 2.
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressText("W", c.done, c.total, c.bytes, c.total_bytes, c.elapsed_ns), c.text)
        << c.name;
  }
}

}  // namespace
}  // namespace kordelan
