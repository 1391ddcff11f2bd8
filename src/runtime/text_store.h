// The text store: the one budget of 58,128 bytes that every long-lived text,
// every text table's slots and every open channel's block draw on. Only the
// accounting lives here; the bytes themselves live in ordinary strings.
#ifndef RUNTIME_TEXT_STORE_H_
#define RUNTIME_TEXT_STORE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kordelan {

constexpr int64_t kTextAreaSize = 58128;
constexpr int64_t kTextSlotCost = 4;  // per slot of a text table

// What a text of `length` bytes costs: its length rounded up to even, plus 2.
constexpr int64_t TextCost(size_t length) { return static_cast<int64_t>((length + 1) / 2 * 2 + 2); }

// The run's long-lived texts, each held in the store while it lives.
enum class HeldText : int {
  CommandText,
  ReportPath,
  AreaValue,
  ListPath,
  DataDirectory,
  AreaName,
  ListLine,
  DatabaseName,
  kCount,
};

class TextStore {
 public:
  // Takes `bytes` from the store: true, or false (nothing taken) when they
  // do not fit.
  bool Take(int64_t bytes);
  // Gives back bytes taken before.
  void Give(int64_t bytes);
  int64_t used() const { return used_; }

  // Holds `text` under `slot` in place of what the slot held: kOutOfStringSpace (the run
  // ends) when the store cannot hold it.
  void HoldText(HeldText slot, const std::string& text);

 private:
  int64_t used_ = 0;
  std::array<int64_t, static_cast<size_t>(HeldText::kCount)> held_{};
};

}  // namespace kordelan

#endif  // RUNTIME_TEXT_STORE_H_
