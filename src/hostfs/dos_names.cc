// Expanding a board name the DOS way: the drive, the components one by one
// ("." dropped, ".." climbing), each cut to 8.3 in capitals, wildcards in the
// file name refused, and the expanded text within its limit. No host call is
// made here; the drives answer what the name needs to know of them.
#include "hostfs/dos_names.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "hostfs/conditions.h"

namespace kordelan {

namespace {

constexpr size_t kMaxPathLength = 129;     // bytes of the expanded path text
constexpr size_t kMaxBaseLength = 8;       // bytes of a component before its extension
constexpr size_t kMaxExtensionLength = 3;  // bytes of an extension; more are dropped
constexpr char kPathSeparator = '\\';
constexpr char kDriveMark = ':';
constexpr std::string_view kCurrentDirectory = ".";
constexpr std::string_view kParentDirectory = "..";
constexpr char kClimbText[] = "..\\";

// What the name rules make of a byte, one bit each, looked up once per byte.
enum NameByte : unsigned char {
  kSeparatorByte = 1,  // ends a component
  kForbiddenByte = 2,  // refused anywhere in a component
  kWildcardByte = 4,   // refused in the file's name
};

constexpr std::array<unsigned char, 256> ClassifyNameBytes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kForbiddenByte;
  for (char c : std::string_view("\"+,:;<=>[]|"))
    classes[static_cast<unsigned char>(c)] = kForbiddenByte;
  classes['\\'] = classes['/'] = kSeparatorByte;
  classes['*'] = classes['?'] = kWildcardByte;
  return classes;
}
constexpr std::array<unsigned char, 256> kNameBytes = ClassifyNameBytes();

bool Is(NameByte what, char c) { return (kNameBytes[static_cast<unsigned char>(c)] & what) != 0; }

bool IsSeparator(char c) { return Is(kSeparatorByte, c); }

// Where the first separator at or after `start` is, or npos.
size_t FindSeparator(std::string_view text, size_t start) {
  for (size_t at = start; at < text.size(); ++at) {
    if (IsSeparator(text[at])) return at;
  }
  return std::string_view::npos;
}

// What a byte of a component becomes in its spelling: its capital, or 0
// for a byte the DOS rules refuse anywhere in a component (0 is one of them).
constexpr std::array<char, 256> SpellNameBytes() {
  std::array<char, 256> spelt{};
  for (int c = 0; c < 256; ++c) {
    const bool small = c >= 'a' && c <= 'z';
    spelt[c] = (kNameBytes[c] & kForbiddenByte) != 0 ? '\0'
               : small                               ? static_cast<char>(c - 'a' + 'A')
                                                     : static_cast<char>(c);
  }
  return spelt;
}
constexpr std::array<char, 256> kSpeltBytes = SpellNameBytes();
constexpr char kRefusedByte = '\0';
constexpr char kExtensionMark = '.';

// A component's 8.3 spelling as it is built: the base, then "." as the
// extension begins, then the extension.
class Spelling {
 public:
  // Takes the bytes of `part` into the spelling, keeping the first `keep`:
  // false for a refused byte among them, kept or not.
  bool Take(std::string_view part, size_t keep) {
    for (size_t at = 0; at < part.size(); ++at) {
      const unsigned char raw = static_cast<unsigned char>(part[at]);
      const char c = kSpeltBytes[raw];
      if (c == kRefusedByte) return false;
      if (at < keep) {
        bytes_[size_++] = c;
        kept_classes_ |= kNameBytes[raw];
      }
    }
    shortened_ = shortened_ || part.size() > keep;
    return true;
  }
  void BeginExtension() { bytes_[size_++] = kExtensionMark; }
  void NoteShortened() { shortened_ = true; }

  std::string_view text() const { return {bytes_, size_}; }
  bool shortened() const { return shortened_; }
  // A wildcard is among the bytes kept.
  bool wildcard() const { return (kept_classes_ & kWildcardByte) != 0; }

 private:
  char bytes_[kMaxBaseLength + 1 + kMaxExtensionLength];
  size_t size_ = 0;
  bool shortened_ = false;
  unsigned char kept_classes_ = 0;  // the NameByte classes of the bytes kept
};

// Reads one component that is neither "." nor "..": 0 and `out` filled, or
// kBadFileName. `*wildcard` tells whether its spelling holds a wildcard. The base is
// the bytes before the first "." (or the first 8 of a longer run, the 9th
// then beginning the extension); a second "." is refused.
int ParseComponent(std::string_view piece, NameComponent* out, bool* wildcard) {
  if (!piece.empty() && piece.front() == kExtensionMark) return kBadFileName;
  const size_t base_length = std::min({piece.find(kExtensionMark), piece.size(), kMaxBaseLength});
  Spelling spelling;
  if (!spelling.Take(piece.substr(0, base_length), kMaxBaseLength)) return kBadFileName;
  if (base_length < piece.size()) {
    std::string_view extension = piece.substr(base_length);
    if (extension.front() == kExtensionMark) {
      extension.remove_prefix(1);
    } else {
      spelling.NoteShortened();  // the 9th byte begins the extension
    }
    if (extension.find(kExtensionMark) != std::string_view::npos) return kBadFileName;
    spelling.BeginExtension();
    if (!spelling.Take(extension, kMaxExtensionLength)) return kBadFileName;
  }
  out->spelling.assign(spelling.text());
  if (spelling.shortened()) {
    AssignDosCapitals(piece, &out->full);
  } else {
    out->full.clear();
  }
  *wildcard = spelling.wildcard();
  return 0;
}

// The host name of a spelling: a trailing dot with an empty extension is no
// part of it.
std::string_view HostSpelling(std::string_view spelling) {
  if (!spelling.empty() && spelling.back() == '.') spelling.remove_suffix(1);
  return spelling;
}

// How far a name may climb above the directory it starts from. The drives
// are asked once, and only when the name climbs that far.
class ClimbLimit {
  static constexpr int kNotAsked = -1;

 public:
  // `may_climb`: the name starts at C:'s current directory.
  ClimbLimit(DriveFacts& drives, bool may_climb) : drives_(drives), may_climb_(may_climb) {}

  // True iff the name may lie `levels` above its start.
  bool Allows(int levels) {
    if (!may_climb_) return false;
    if (depth_ == kNotAsked) depth_ = drives_.CurrentDirectoryDepth();
    return levels <= depth_;
  }

 private:
  DriveFacts& drives_;
  bool may_climb_;
  int depth_ = kNotAsked;
};

// Reads the drive of `name` into `path` and returns the rest of the name,
// without the separator that makes it absolute.
std::string_view SplitDrive(const std::string& name, ExpandedPath* path) {
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == kDriveMark) {
    path->drive = DosCapital(name[0]);
    rest.remove_prefix(2);
  }
  path->relative = rest.empty() || !IsSeparator(rest.front());
  if (!path->relative) rest.remove_prefix(1);
  return rest;
}

// Takes ".." into `path`: it drops the last directory, else climbs one level
// above the start when that is allowed. 0, or kBadFileName.
int StepUp(ClimbLimit& climb, ExpandedPath* path) {
  if (!path->directories.empty()) {
    path->directories.pop_back();
    return 0;
  }
  if (!climb.Allows(path->up_levels + 1)) return kBadFileName;
  ++path->up_levels;
  return 0;
}

// Takes one piece between separators into `path` (`last`: no separator
// follows it, and it names the file, which may hold no wildcard). 0, or kBadFileName.
int TakePiece(std::string_view piece, bool last, ClimbLimit& climb, ExpandedPath* path) {
  if (piece == kCurrentDirectory) return 0;
  if (piece == kParentDirectory) return StepUp(climb, path);
  if (last && piece.empty()) return 0;  // a final separator ends the name as a directory
  // Parsed in its place: on a refusal the whole path is cleared anyway.
  bool wildcard = false;
  if (!last) return ParseComponent(piece, &path->directories.emplace_back(), &wildcard);
  int condition = ParseComponent(piece, &path->file.emplace(), &wildcard);
  return condition == 0 && wildcard ? kBadFileName : condition;
}

// Takes every piece of `rest` into `path`. 0, or kBadFileName.
int TakePieces(std::string_view rest, DriveFacts& drives, ExpandedPath* path) {
  ClimbLimit climb(drives, path->relative && path->drive == kCurrentDrive);
  for (size_t start = 0;;) {
    size_t end = FindSeparator(rest, start);
    bool last = end == std::string_view::npos;
    std::string_view piece = rest.substr(start, last ? std::string_view::npos : end - start);
    if (int condition = TakePiece(piece, last, climb, path)) return condition;
    if (last) return 0;
    start = end + 1;
  }
}

// Writes the text of `path` into its `text`: "C:\", the levels climbed,
// each directory, the file.
void SpellPathText(ExpandedPath* path) {
  size_t length = 3 + path->up_levels * (sizeof kClimbText - 1);
  for (const NameComponent& directory : path->directories) length += directory.spelling.size() + 1;
  if (path->file) length += path->file->spelling.size();
  std::string& text = path->text;
  text.clear();
  text.reserve(length);
  text += path->drive;
  text += kDriveMark;
  text += kPathSeparator;
  for (int level = 0; level < path->up_levels; ++level) text += kClimbText;
  for (const NameComponent& directory : path->directories) {
    text += directory.spelling;
    text += kPathSeparator;
  }
  if (path->file) text += path->file->spelling;
}

// Makes `path` what a default ExpandedPath is, keeping what its texts hold
// room for.
void ClearPath(ExpandedPath* path) {
  path->drive = kCurrentDrive;
  path->relative = true;
  path->up_levels = 0;
  path->directories.clear();
  path->file.reset();
  path->text.clear();
}

// Expands `name` into `path`, which starts cleared: 0, or the condition.
int ExpandInto(const std::string& name, DriveFacts& drives, ExpandedPath* path) {
  if (name.empty()) return kBadFileNameOrNumber;
  std::string_view rest = SplitDrive(name, path);
  if (path->relative && path->drive != kCurrentDrive && !drives.DriveExists(path->drive)) {
    return kDeviceUnavailable;
  }
  if (int condition = TakePieces(rest, drives, path)) return condition;
  SpellPathText(path);
  if (path->text.size() > kMaxPathLength) return kBadFileName;
  return 0;
}

}  // namespace

int ExpandDosName(const std::string& name, DriveFacts& drives, ExpandedPath* out) {
  ClearPath(out);
  int condition = ExpandInto(name, drives, out);
  if (condition != 0) ClearPath(out);
  return condition;
}

bool IsDosNameByte(char c) { return kNameBytes[static_cast<unsigned char>(c)] == 0; }

std::string DosCapitals(std::string_view text) {
  std::string result;
  AssignDosCapitals(text, &result);
  return result;
}

void AssignDosCapitals(std::string_view text, std::string* out) {
  out->assign(text);
  for (char& c : *out) c = DosCapital(c);
}

HostSpellingList HostSpellings(const NameComponent& component) {
  HostSpellingList spellings;
  if (!component.full.empty()) spellings.Add(HostSpelling(component.full));
  spellings.Add(HostSpelling(component.spelling));
  return spellings;
}

std::string CreatedHostName(const NameComponent& component) {
  return std::string(HostSpelling(component.spelling));
}

}  // namespace kordelan
