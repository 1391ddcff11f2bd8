// The progress line: its text built whole from the counts and the clock,
// written in one call behind a CR and followed by a clear to the line's end.
#include "runtime/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kCarriageReturn[] = "\r";
constexpr char kClearToEnd[] = "\x1b[K";
constexpr char kLine[] = "{}: {}, {}/s, {} left";
constexpr char kOfTotal[] = "{} of {}";
constexpr char kUnknownLeft[] = "--:--";
constexpr const char* kByteUnits[] = {"B", "KB", "MB", "GB", "TB"};
constexpr double kUnitStep = 1000.0;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int kStandardError = 2;

class StandardError : public ProgressTerminal {
 public:
  bool IsTerminal() override { return ::isatty(kStandardError) == 1; }
  // A write may take only part of the bytes, so the loop goes on from done. An interrupted call is
  // repeated; another error, or a write of nothing, drops the rest.
  void Write(const std::string& bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(kStandardError, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
};

// "12.3 MB" for `bytes` per second; whole bytes below a kilobyte.
std::string RateText(double bytes) {
  // Each step divides by 1000, not 1024: 12,345,678 becomes 12.3 after two steps and reads "12.3
  // MB". The bound on unit keeps larger rates in TB.
  size_t unit = 0;
  while (bytes >= kUnitStep && unit + 1 < std::size(kByteUnits)) {
    bytes /= kUnitStep;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f %s", bytes, kByteUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kByteUnits[unit]);
  }
  return text;
}

// "M:SS", or "H:MM:SS" from an hour on.
std::string DurationText(int64_t seconds) {
  char text[32];
  // 3960 seconds give "1:06:00"; 360 seconds stay below the hour and give "6:00".
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

// The time left at the pace so far, by bytes where they are known, else by
// items; "--:--" before any is done.
std::string LeftText(uint64_t done, uint64_t total, uint64_t bytes_done, uint64_t total_bytes,
                     int64_t elapsed_ns) {
  // The share stays 0 while neither measure can be used. Items also serve when the byte total is
  // known but no byte is done yet.
  double share = 0;
  if (total_bytes > 0 && bytes_done > 0) {
    share = static_cast<double>(bytes_done) / static_cast<double>(total_bytes);
  } else if (total > 0 && done > 0) {
    share = static_cast<double>(done) / static_cast<double>(total);
  }
  if (share <= 0) return kUnknownLeft;
  const double elapsed = static_cast<double>(elapsed_ns) / kNsPerSecond;
  // With a quarter done after 2 seconds, 2 * 0.75 / 0.25 leaves 6 seconds. A count at or past its
  // total gives 0 instead of a negative time.
  const double left = share >= 1 ? 0 : elapsed * (1 - share) / share;
  // Adding a half before the cast rounds to the nearest second: 0.75 left shows as 0:01.
  return DurationText(static_cast<int64_t>(left + 0.5));
}

// The bytes that draw `text` over the line the cursor is on.
std::string DrawnLine(const std::string& text) {
  std::string bytes = kCarriageReturn;
  bytes += text;
  // Clearing after the text removes the tail of a longer line drawn before.
  bytes += kClearToEnd;
  return bytes;
}

}  // namespace

ProgressTerminal& StandardErrorTerminal() {
  static StandardError terminal;
  return terminal;
}

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ProgressText(const std::string& what, uint64_t done, uint64_t total,
                         uint64_t bytes_done, uint64_t total_bytes, int64_t elapsed_ns) {
  const std::string count = total > 0
                                ? FillIn(kOfTotal, {std::to_string(done), std::to_string(total)})
                                : std::to_string(done);
  // A zero or negative elapsed time counts as one nanosecond, so the rate never divides by zero.
  const double seconds = static_cast<double>(elapsed_ns > 0 ? elapsed_ns : 1) / kNsPerSecond;
  return FillIn(kLine, {what, count, RateText(static_cast<double>(bytes_done) / seconds),
                        LeftText(done, total, bytes_done, total_bytes, elapsed_ns)});
}

// The terminal is asked once, here, and the answer holds for the object's life. It is kept by
// reference and must outlive the line, whose destructor may still write to it.
ProgressLine::ProgressLine(ProgressTerminal& terminal, MonotonicClock clock, bool enabled)
    : terminal_(terminal), clock_(std::move(clock)), shown_(enabled && terminal.IsTerminal()) {}

ProgressLine::~ProgressLine() { End(); }

void ProgressLine::Begin(const std::string& what, uint64_t total, uint64_t total_bytes) {
  // Work still running is ended first, so its line leaves the screen before the new counts begin.
  End();
  if (!shown_) return;
  active_ = true;
  what_ = what;
  total_ = total;
  total_bytes_ = total_bytes;
  done_ = 0;
  bytes_done_ = 0;
  started_ = clock_();
  // Zero marks that nothing is drawn yet for this work, which lets the first due Advance skip the
  // redraw interval.
  last_drawn_ = 0;
}

void ProgressLine::Advance(uint64_t done, uint64_t bytes_done) {
  // Also returns when the line is not shown, because Begin then leaves active_ false.
  if (!active_) return;
  done_ = done;
  bytes_done_ = bytes_done;
  const int64_t now = clock_();
  const int64_t elapsed = now - started_;
  if (elapsed < kProgressShownAfterNs) return;
  if (last_drawn_ != 0 && now - last_drawn_ < kProgressRedrawNs) return;
  // The bytes are kept so that Redraw can repeat them without asking the clock or building the
  // text again.
  drawn_bytes_ = DrawnLine(LineOf(elapsed));
  terminal_.Write(drawn_bytes_);
  drawn_ = true;
  // A fresh draw replaces the erased line, so a Redraw that follows has nothing to do.
  erased_ = false;
  last_drawn_ = now;
}

void ProgressLine::Erase() {
  if (!drawn_) return;
  terminal_.Write(std::string(kCarriageReturn) + kClearToEnd);
  drawn_ = false;
  erased_ = true;
}

void ProgressLine::Redraw() {
  // Only a line that Erase took off comes back. last_drawn_ is left alone, so the interval still
  // runs from the last draw by Advance.
  if (!active_ || !erased_) return;
  erased_ = false;
  terminal_.Write(drawn_bytes_);  // the same line, below what came between
  drawn_ = true;
}

void ProgressLine::End() {
  Erase();
  // Erase may just have set this; left true, it would let a Redraw after the next Begin show the
  // former work's line.
  erased_ = false;
  active_ = false;
}

std::string ProgressLine::LineOf(int64_t elapsed) const {
  return ProgressText(what_, done_, total_, bytes_done_, total_bytes_, elapsed);
}

}  // namespace kordelan
