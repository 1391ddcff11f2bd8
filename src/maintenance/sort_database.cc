// The sort of an area: keys built from one field, and the order of a
// selection sort, found from the keys sorted once.
#include "maintenance/sort_database.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "runtime/records.h"
#include "runtime/text.h"
#include "runtime/text_store.h"

namespace kordelan {

namespace {

constexpr char kSorting[] = "Sorting... ";
constexpr size_t kExtensionWidth = 4;
constexpr size_t kSizeKeyWidth = 10;
constexpr size_t kDownloadsKeyWidth = 5;
constexpr size_t kUploadTimeKeyWidth = 15;
constexpr size_t kLeadingBytesWidth = sizeof(uint64_t);  // a key's bytes compared as one number
constexpr int kBitsPerByte = 8;

// A key in sorted order: which key it is, and its leading bytes.
struct SortedKey {
  uint64_t leading;
  int index;
};

// The steps of the selection sort over positions: each takes a key into
// the next position, and the key standing there goes to where the taken
// one stood.
class Selection {
 public:
  explicit Selection(size_t count) : at_(count), position_(count), run_of_(count) {
    std::iota(at_.begin(), at_.end(), 0);
    std::iota(position_.begin(), position_.end(), 0);
  }

  // Takes a key that stands alone among the keys left.
  void TakeSingle(int key) { Exchange(position_[key]); }

  // Takes every key of a run of equal keys, one step each: each time the
  // one standing last. Only a key of the run moved by a step stands anew,
  // and it then stands where the key just taken stood: the last of the run.
  void TakeEqual(const SortedKey* keys, size_t count) {
    ++run_;
    standing_.clear();
    for (const SortedKey* key = keys; key != keys + count; ++key) {
      run_of_[key->index] = run_;
      standing_.push_back({position_[key->index], key->index});
    }
    std::make_heap(standing_.begin(), standing_.end());
    for (size_t taken = 0; taken < count;) {
      std::pop_heap(standing_.begin(), standing_.end());
      const auto [stood, key] = standing_.back();
      standing_.pop_back();
      if (stood < next_ || position_[key] != stood) continue;  // it has moved since
      const int displaced = at_[next_];
      Exchange(stood);
      if (displaced != key && run_of_[displaced] == run_) {
        standing_.push_back({stood, displaced});
        std::push_heap(standing_.begin(), standing_.end());
      }
      ++taken;
    }
  }

  // The key standing at each position once every key is taken.
  std::vector<int> TakeOrder() { return std::move(at_); }

 private:
  // Takes the key standing at `from` into the next position.
  void Exchange(int from) {
    const int key = at_[from];
    const int displaced = at_[next_];
    at_[next_] = key;
    position_[key] = next_;
    at_[from] = displaced;
    position_[displaced] = from;
    ++next_;
  }

  std::vector<int> at_;                        // the key standing at each position
  std::vector<int> position_;                  // where each key stands
  int next_ = 0;                               // the next position to take a key into
  std::vector<std::pair<int, int>> standing_;  // (position, key) of a run's keys, last on top
  std::vector<int> run_of_;                    // the run each key was last seen in
  int run_ = 0;
};

// What a sort has taken from the text store, given back when the sort ends,
// however it ends: a failure in one area leaves nothing charged to the next.
class StoreCharge {
 public:
  explicit StoreCharge(TextStore& store) : store_(store) {}
  StoreCharge(const StoreCharge&) = delete;
  StoreCharge& operator=(const StoreCharge&) = delete;
  ~StoreCharge() { store_.Give(taken_); }
  bool Take(int64_t bytes) {
    if (!store_.Take(bytes)) return false;
    taken_ += bytes;
    return true;
  }

 private:
  TextStore& store_;
  int64_t taken_ = 0;
};

// Where a field lies in a record.
struct FieldSpan {
  size_t offset;
  size_t width;
};

// Where the key of `method` is a field's text: the field; else none.
std::optional<FieldSpan> KeyField(char method) {
  switch (method) {
    case 'D': return FieldSpan{kDescriptionOffset, kDescriptionWidth};
    case 'W': return FieldSpan{kUploaderOffset, kUploaderWidth};
    case 'E':
    case 'S':
    case 'T':
    case 'U': return std::nullopt;
    default: return FieldSpan{kFileNameOffset, kFileNameWidth};
  }
}

// The keys of the loaded records: a field's text is seen where it lies in
// its record; the keys made from numbers or parts of a field are kept here,
// back to back.
class SortKeys {
 public:
  const std::vector<std::string_view>& keys() const { return keys_; }

  // Builds the keys of every entry, charging them to the text store: the
  // table's slots first (kOutOfMemory when they do not fit), then each key
  // (kOutOfStringSpace).
  void Build(const FileDatabase& database, char method, StoreCharge& charge) {
    int64_t slots = kTextSlotCost * database.file_count;
    if (!charge.Take(slots)) RaiseUnrecoverable(kOutOfMemory);
    const size_t count = static_cast<size_t>(database.file_count);
    const std::optional<FieldSpan> field = KeyField(method);
    std::vector<size_t> built_ends;  // where each built key ends in `built_`
    keys_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const FileRecord& record = database.file_table[i];
      std::string_view key;
      size_t length = 0;
      if (field && FieldTextView(&record[field->offset], field->width, &key)) {
        keys_.push_back(key);
        length = key.size();
      } else {
        std::string text = SortKey(method, record);
        length = text.size();
        built_ += text;
        built_ends.push_back(built_.size());
        keys_.emplace_back();  // seen in `built_` once every key is in
      }
      if (!charge.Take(TextCost(length))) RaiseUnrecoverable(kOutOfStringSpace);
    }
    SeeBuiltKeys(built_ends);
  }

 private:
  // Points the keys built into `built_` at their texts, in order.
  void SeeBuiltKeys(const std::vector<size_t>& built_ends) {
    size_t next = 0;
    size_t start = 0;
    for (std::string_view& key : keys_) {
      if (key.data() != nullptr) continue;
      key = std::string_view(built_).substr(start, built_ends[next] - start);
      start = built_ends[next++];
    }
  }

  std::string built_;
  std::vector<std::string_view> keys_;
};

// A key's first bytes, read as one number that orders as they do: a key
// shorter than the number reads as if zeros followed it. Two keys whose
// numbers differ compare as their numbers do; equal numbers leave the order
// to the whole keys.
uint64_t LeadingBytes(std::string_view key) {
  uint64_t leading = 0;
  for (size_t i = 0; i < kLeadingBytesWidth; ++i) {
    leading <<= kBitsPerByte;
    if (i < key.size()) leading |= static_cast<unsigned char>(key[i]);
  }
  return leading;
}

// The keys in their order (reversed with `reverse_order`), equal keys in no
// particular order. Most comparisons are settled by the leading bytes.
std::vector<SortedKey> SortedByKey(const std::vector<std::string_view>& keys, bool reverse_order) {
  std::vector<SortedKey> sorted;
  sorted.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    sorted.push_back({LeadingBytes(keys[i]), static_cast<int>(i)});
  }
  auto before = [&](const SortedKey& a, const SortedKey& b) {
    if (a.leading != b.leading) {
      return reverse_order ? a.leading > b.leading : a.leading < b.leading;
    }
    int order = CompareText(keys[a.index], keys[b.index]);
    return reverse_order ? order > 0 : order < 0;
  };
  // An area sorted before by the same key, as most are, is only checked.
  if (!std::is_sorted(sorted.begin(), sorted.end(), before)) {
    std::sort(sorted.begin(), sorted.end(), before);
  }
  return sorted;
}

// True iff the two sorted keys are equal, whole.
bool SameKey(const std::vector<std::string_view>& keys, const SortedKey& a, const SortedKey& b) {
  return a.leading == b.leading && keys[a.index] == keys[b.index];
}

// True iff no two of the sorted keys are equal.
bool AllDistinct(const std::vector<std::string_view>& keys, const std::vector<SortedKey>& sorted) {
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (SameKey(keys, sorted[i - 1], sorted[i])) return false;
  }
  return true;
}

}  // namespace

std::string SortKey(char method, const FileRecord& record) {
  switch (method) {
    case 'D': return Description(record);
    case 'E': return TrimRight(RightPart(FileName(record), kExtensionWidth));
    case 'S': return RightJustify(TrimLeft(IntegerText(FileSize(record))), kSizeKeyWidth);
    case 'T':
      return RightJustify(TrimLeft(IntegerText(TimesDownloaded(record))), kDownloadsKeyWidth);
    case 'U': return RightJustify(IntegerText(UploadTime(record)), kUploadTimeKeyWidth);
    case 'W': return Uploader(record);
    default: return FileName(record);
  }
}

std::vector<int> SelectionOrder(const std::vector<std::string_view>& keys, bool reverse_order) {
  // The selection takes the smallest key left (the largest in reverse), and
  // of equal keys the one standing last: the keys in sorted order, run of
  // equal keys by run, are the order in which it takes them. Keys all
  // distinct each go straight to their place in that order.
  const std::vector<SortedKey> sorted = SortedByKey(keys, reverse_order);
  if (AllDistinct(keys, sorted)) {
    std::vector<int> order;
    order.reserve(sorted.size());
    for (const SortedKey& key : sorted) order.push_back(key.index);
    return order;
  }
  Selection selection(keys.size());
  for (size_t start = 0; start < sorted.size();) {
    size_t end = start + 1;
    while (end < sorted.size() && SameKey(keys, sorted[start], sorted[end])) ++end;
    if (end - start == 1) {
      selection.TakeSingle(sorted[start].index);
    } else {
      selection.TakeEqual(&sorted[start], end - start);
    }
    start = end;
  }
  return selection.TakeOrder();
}

std::vector<int> SortOrder(RunContext& run, const FileDatabase& database, char method,
                           bool reverse_order) {
  PrintMessage(run, kSorting);
  StoreCharge charge(run.store);
  SortKeys keys;
  keys.Build(database, method, charge);
  return SelectionOrder(keys.keys(), reverse_order);
}

}  // namespace kordelan
