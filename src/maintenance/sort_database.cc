// The sort of an area: keys built from one field, and the order of a
// selection sort computed with a tournament tree.
#include "maintenance/sort_database.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "common/records.h"
#include "common/text.h"
#include "common/text_store.h"

namespace kordelan {

namespace {

constexpr char kSorting[] = "Sorting... ";
constexpr char kMethodOption[] = "/M=";
constexpr char kReverseOption[] = "/B";
constexpr char kMethods[] = "DENSTUW";
constexpr size_t kExtensionWidth = 4;
constexpr size_t kSizeKeyWidth = 10;
constexpr size_t kDownloadsKeyWidth = 5;
constexpr size_t kUploadTimeKeyWidth = 15;

// A tournament over positions: each node holds the position whose key wins
// among its leaves; a position taken out holds no key.
class Tournament {
 public:
  Tournament(const std::vector<std::string_view>& keys, const std::vector<int>& at, bool reverse)
      : keys_(keys), at_(at), reverse_(reverse) {
    size_ = 1;
    while (size_ < at.size()) size_ *= 2;
    tree_.assign(2 * size_, kEmpty);
    for (size_t p = 0; p < at.size(); ++p) tree_[size_ + p] = static_cast<int>(p);
    for (size_t node = size_ - 1; node >= 1; --node) Recompute(node);
  }

  // The winning position among those still in the tournament.
  int Winner() const { return tree_[1]; }

  void Remove(int position) { Set(position, kEmpty); }
  void Refresh(int position) { Set(position, position); }

 private:
  static constexpr int kEmpty = -1;

  // The better of two positions: the smaller key (larger in reverse), and
  // of equal keys the later position.
  int Better(int a, int b) const {
    if (a == kEmpty) return b;
    if (b == kEmpty) return a;
    int order = CompareText(keys_[at_[a]], keys_[at_[b]]);
    if (reverse_) order = -order;
    if (order < 0) return a;
    if (order > 0) return b;
    return a > b ? a : b;
  }

  void Recompute(size_t node) { tree_[node] = Better(tree_[2 * node], tree_[2 * node + 1]); }

  void Set(int position, int value) {
    size_t node = size_ + static_cast<size_t>(position);
    tree_[node] = value;
    for (node /= 2; node >= 1; node /= 2) Recompute(node);
  }

  const std::vector<std::string_view>& keys_;
  const std::vector<int>& at_;  // the key index standing at each position
  bool reverse_;
  size_t size_;
  std::vector<int> tree_;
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
  // table's slots first (7 when they do not fit), then each key (14).
  void Build(RunContext& run, const FileDatabase& database, char method, StoreCharge& charge) {
    int64_t slots = kTextSlotCost * database.file_count;
    if (!charge.Take(slots)) Raise(run.io, kOutOfMemory);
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

}  // namespace

char ChooseSortMethod(const std::string& command_text) {
  int position = FindText(command_text, kMethodOption);
  if (position == 0) return kDefaultSortMethod;
  size_t next = static_cast<size_t>(position - 1) + std::strlen(kMethodOption);
  if (next >= command_text.size()) return kDefaultSortMethod;
  char candidate = command_text[next];
  if (candidate != '\0' && std::strchr(kMethods, candidate) != nullptr) return candidate;
  return kDefaultSortMethod;
}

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

std::vector<int> SelectionOrder(const std::vector<std::string>& keys, bool reverse_order) {
  return SelectionOrder(std::vector<std::string_view>(keys.begin(), keys.end()), reverse_order);
}

std::vector<int> SelectionOrder(const std::vector<std::string_view>& keys, bool reverse_order) {
  const int n = static_cast<int>(keys.size());
  std::vector<int> at(keys.size());  // the key index standing at each position
  for (int p = 0; p < n; ++p) at[p] = p;
  if (n == 0) return at;
  Tournament tournament(keys, at, reverse_order);
  for (int i = 0; i < n; ++i) {
    int b = tournament.Winner();
    tournament.Remove(i);
    if (b != i) {
      std::swap(at[i], at[b]);
      tournament.Refresh(b);
    }
  }
  return at;
}

bool ChooseReverseOrder(const std::string& command_text) {
  return ContainsText(command_text, kReverseOption);
}

std::vector<int> SortOrder(RunContext& run, const FileDatabase& database, char method,
                           bool reverse_order) {
  PrintMessage(run, kSorting);
  StoreCharge charge(run.store);
  SortKeys keys;
  keys.Build(run, database, method, charge);
  return SelectionOrder(keys.keys(), reverse_order);
}

}  // namespace kordelan
