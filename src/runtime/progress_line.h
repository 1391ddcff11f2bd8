// One line on standard error that shows how far long work has come: done
// and total, bytes per second and the time left, redrawn in place (CR, the
// line, clear to its end) a few times a second at most, and only once the
// work has lasted a while. Nothing is drawn where standard error is no
// terminal, so that logs and pipes never see it.
#ifndef RUNTIME_PROGRESS_LINE_H_
#define RUNTIME_PROGRESS_LINE_H_

#include <cstdint>
#include <functional>
#include <string>

namespace kordelan {

// Where the line goes.
class ProgressTerminal {
 public:
  virtual ~ProgressTerminal() = default;
  // True iff what is written is shown on a terminal.
  virtual bool IsTerminal() = 0;
  // Writes `bytes` whole, or gives up silently: the line is only a view.
  virtual void Write(const std::string& bytes) = 0;
};

// Standard error.
ProgressTerminal& StandardErrorTerminal();

// A monotonic clock in nanoseconds.
using MonotonicClock = std::function<int64_t()>;
int64_t SteadyNanoseconds();

// Work is shown once it has lasted this long, and redrawn at most this often.
constexpr int64_t kProgressShownAfterNs = 2'000'000'000;
constexpr int64_t kProgressRedrawNs = 250'000'000;

// The line of one piece of work at a time: Begin, Advance as it goes, End.
class ProgressLine {
 public:
  // A line that is never drawn unless `enabled` and `terminal` is one.
  ProgressLine(ProgressTerminal& terminal, MonotonicClock clock, bool enabled);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Starts the work called `what` (as "Hashing files") of `total` items
  // and `total_bytes` bytes; a total of 0 is not known.
  void Begin(const std::string& what, uint64_t total, uint64_t total_bytes);
  // The items and bytes done so far; draws the line when it is due.
  void Advance(uint64_t done, uint64_t bytes_done);
  // Takes the line off the screen, if it is on it, before other output is
  // written to the same screen; Redraw puts the same line back at once,
  // below that output, once it has ended its line (its text changes only
  // when an Advance is due).
  void Erase();
  void Redraw();
  // Ends the work and takes its line off the screen.
  void End();

 private:
  std::string LineOf(int64_t elapsed) const;

  ProgressTerminal& terminal_;
  MonotonicClock clock_;
  bool shown_ = false;  // a terminal, and the line was not turned off
  bool active_ = false;
  bool drawn_ = false;   // the line is on the screen
  bool erased_ = false;  // it was, until Erase took it off
  std::string what_;
  std::string drawn_bytes_;  // the bytes that drew the line last
  uint64_t total_ = 0;
  uint64_t total_bytes_ = 0;
  uint64_t done_ = 0;
  uint64_t bytes_done_ = 0;
  int64_t started_ = 0;
  int64_t last_drawn_ = 0;
};

// The line's text, without CR or clearing: "WHAT: DONE of TOTAL, RATE/s,
// M:SS left" ("DONE" alone without a total; "--:--" left until a rate is
// known). Pure, for the tests.
std::string ProgressText(const std::string& what, uint64_t done, uint64_t total,
                         uint64_t bytes_done, uint64_t total_bytes, int64_t elapsed_ns);

}  // namespace kordelan

#endif  // RUNTIME_PROGRESS_LINE_H_
