// Writes a benchmark board into the directory given as the first argument:
// CHAIN.TXT, DATA/DIRS.DAT, one shuffled .DIR database per area and a working
// directory of files of which about a third are named by records. Everything
// is drawn from fixed seeds, so the same options always give the same board.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/record_builder.h"

namespace {

using kordelan::FileRecord;

constexpr int kDefaultAreas = 928;
constexpr int kDefaultRecords = 910;
constexpr int kDefaultFiles = 100000;
constexpr int kMaxAreas = 9999;              // area names are AREAnnnn
constexpr int kNamedShare = 3;               // one file in three is named by a record
constexpr int kLowerCaseShare = 3;           // one named file in three is stored in lower case
constexpr int kShortNameShare = 5;           // one record name in five is shorter than 8 bytes
constexpr int kExtraLowerCaseShare = 4;      // one unnamed file in four is in lower case
constexpr int kSharedDescriptionShare = 20;  // one description in twenty is a common one
constexpr size_t kMinDescription = 10;
constexpr size_t kMaxDescription = 58;     // the field's width less its NUL
constexpr size_t kDescriptionSpread = 61;  // target lengths 10..70, longer ones cut to 58
constexpr int64_t kSortBudget = 50000;     // of the 58,128-byte store, for one area's keys
constexpr int64_t kKeySlotCost = 4;
constexpr int32_t kSmallestFile = 100;
constexpr int32_t kFileSizeSpread = 2000000;
constexpr int32_t kFirstUploadTime = 700000000;
constexpr int32_t kUploadTimeSpread = 100000000;
constexpr int kDownloadSpread = 3000;
constexpr int kOddDateShare = 50;  // dates stored as "YYMM/DD/"
constexpr int64_t kReportBytesPerRecord = 80;
constexpr int64_t kReportBytesPerArea = 5 * 80;
constexpr int64_t kEntryBytes = 512;  // directory entry and inode, per file
constexpr int64_t kSpareBytes = 16 << 20;
constexpr uint64_t kSeed = 0x4B4F5244454C414Eull;
constexpr char kHeaderText[] = "KORDELAN BENCHMARK";
constexpr char kStampFile[] = "KBENCH.OK";
constexpr char kPartialFile[] = "KBENCH.TMP";
constexpr char kLookupListFile[] = "LOOKUP.LST";

const char* const kExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "ARC", "COM", "GIF"};
const char* const kWords[] = {
    "Shareware", "utility",  "for",        "the",      "BBS",    "door",    "game",
    "ANSI",      "editor",   "v1.2",       "archive",  "of",     "text",    "files",
    "DOS",       "fast",     "small",      "viewer",   "with",   "source",  "Zmodem",
    "transfer",  "protocol", "registered", "version",  "music",  "MOD",     "player",
    "VGA",       "demo",     "adventure",  "offline",  "reader", "QWK",     "mail",
    "packer",    "new",      "and",        "improved", "sysop",  "tools",   "log",
    "analyser",  "menu",     "system",     "fixes",    "update", "patch",   "fonts",
    "pictures",  "GIF",      "collection", "Pascal",   "C",      "library", "modem",
    "init",      "strings",  "terminal",   "program",  "virus",  "scanner", "disk",
    "cache"};
const char* const kSharedDescriptions[] = {"No description given", "Uploaded by the sysop",
                                           "Archive of text files"};
const char* const kFirstNames[] = {"JOHN", "MARY",     "DAVE", "SUE",       "ROBERT", "ALICE",
                                   "THE",  "MIDNIGHT", "DARK", "KATHERINE", "BOB",    "LEE"};
const char* const kLastNames[] = {"SMITH",
                                  "JONES",
                                  "RIDER",
                                  "OF THE NORTHERN BOARDS",
                                  "SYSOP",
                                  "WANDERER",
                                  "MCALLISTER-WHITFIELD",
                                  "KING",
                                  "LO",
                                  "BROWN"};

struct BoardShape {
  int areas = kDefaultAreas;
  int records = kDefaultRecords;
  int files = kDefaultFiles;
  int lookup_areas = 0;  // areas listed in LOOKUP.LST
};

// SplitMix64: small, fast, and the same on every host.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t bound) { return Next() % bound; }

 private:
  uint64_t state_;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_bench_board: %s\n", what.c_str());
  std::exit(1);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create " + path.string() + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write " + path.string() + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) Fail("cannot close " + path.string() + ": " + std::strerror(errno));
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Letters for `value`, one to five of them ("B", "QD", ...).
std::string Letters(uint64_t value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('A' + value % 26));
    value /= 26;
  } while (value > 0);
  return text;
}

// The base name and extension of the record with board-wide index `g`.
void RecordName(uint64_t g, std::string* base, std::string* extension) {
  constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];
  *extension = kExtensions[(g * 7) % kExtensionCount];
  if (g % kShortNameShare == kShortNameShare - 1) {
    base->assign(1, 'Q');
    base->append(Letters(g / kShortNameShare));
  } else {
    char text[16];
    std::snprintf(text, sizeof text, "F%07llu", static_cast<unsigned long long>(g));
    *base = text;
  }
}

// The stored 8+dot+3 layout: "F0001234.ZIP", "QBD     .TXT".
std::string StoredName(const std::string& base, const std::string& extension) {
  std::string name = base;
  name.resize(8, ' ');
  return name + "." + extension;
}

std::string Description(Random& random) {
  if (random.Below(kSharedDescriptionShare) == 0) {
    return kSharedDescriptions[random.Below(sizeof kSharedDescriptions /
                                            sizeof kSharedDescriptions[0])];
  }
  size_t target = std::min(kMinDescription + random.Below(kDescriptionSpread), kMaxDescription);
  std::string text;
  while (text.size() < target) {
    if (!text.empty()) text += ' ';
    text += kWords[random.Below(sizeof kWords / sizeof kWords[0])];
  }
  text.resize(std::min(text.size(), target));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Uploader(Random& random) {
  std::string name = kFirstNames[random.Below(sizeof kFirstNames / sizeof kFirstNames[0])];
  name += ' ';
  name += kLastNames[random.Below(sizeof kLastNames / sizeof kLastNames[0])];
  name += " #" + std::to_string(1 + random.Below(9999));
  return name;
}

std::string UploadDate(Random& random) {
  unsigned month = 1 + static_cast<unsigned>(random.Below(12));
  unsigned day = 1 + static_cast<unsigned>(random.Below(28));
  unsigned year = 88 + static_cast<unsigned>(random.Below(12));
  char text[16];
  if (random.Below(kOddDateShare) == 0) {
    std::snprintf(text, sizeof text, "%02u%02u/%02u/", year, month, day);
  } else {
    std::snprintf(text, sizeof text, "%02u/%02u/%02u", month, day, year);
  }
  return text;
}

// The record with board-wide index `g`. Its fields and then its opaque
// bytes are drawn from `random` in a fixed order, so a board never changes.
FileRecord MakeRecord(uint64_t g, Random& random, size_t* description_length) {
  std::string base, extension;
  RecordName(g, &base, &extension);
  kordelan::FileFields fields;
  fields.name = StoredName(base, extension);
  fields.description = Description(random);
  *description_length = fields.description.size();
  fields.date = UploadDate(random);
  fields.uploader = Uploader(random);
  unsigned char opaque_byte = static_cast<unsigned char>(random.Next());
  fields.downloads = static_cast<int16_t>(random.Below(kDownloadSpread));
  unsigned char opaque_bytes[kordelan::kOpaqueBytesWidth];
  for (unsigned char& b : opaque_bytes) b = static_cast<unsigned char>(random.Next());
  fields.upload_time = kFirstUploadTime + static_cast<int32_t>(random.Below(kUploadTimeSpread));
  fields.size = static_cast<int32_t>(random.Below(kFileSizeSpread));
  FileRecord r = kordelan::BuildFileRecord(fields);
  r[kordelan::kOpaqueByteOffset] = opaque_byte;
  std::copy(std::begin(opaque_bytes), std::end(opaque_bytes), &r[kordelan::kOpaqueBytesOffset]);
  return r;
}

std::string AreaName(int area) {
  char text[16];
  std::snprintf(text, sizeof text, "AREA%04d", area);
  return text;
}

// The database of area `area` (from 1): a header, then its records in a
// shuffled order. Fails when sorting it by description would not fit.
std::string Database(const BoardShape& shape, int area) {
  Random random(kSeed ^ static_cast<uint64_t>(area));
  std::vector<FileRecord> records;
  records.reserve(static_cast<size_t>(shape.records));
  int64_t key_cost = 0;
  for (int j = 0; j < shape.records; ++j) {
    uint64_t g = static_cast<uint64_t>(area - 1) * static_cast<uint64_t>(shape.records) +
                 static_cast<uint64_t>(j);
    size_t length = 0;
    records.push_back(MakeRecord(g, random, &length));
    key_cost += kKeySlotCost + static_cast<int64_t>((length + 1) / 2 * 2 + 2);
  }
  if (key_cost > kSortBudget) {
    Fail(AreaName(area) + ": description keys would take " + std::to_string(key_cost) +
         " bytes of the text store");
  }
  for (size_t i = records.size(); i > 1; --i) std::swap(records[i - 1], records[random.Below(i)]);
  std::string header(kordelan::kFileRecordSize, '\0');
  header.replace(0, sizeof kHeaderText - 1, kHeaderText);
  return kordelan::DatabaseFileBytes(header, records);
}

// DIRS.DAT: area n is titled after its number, and the bytes after its
// name follow from n, so that neighbouring areas differ in them too.
std::string AreaList(const BoardShape& shape) {
  std::vector<kordelan::AreaRecord> records;
  for (int area = 1; area <= shape.areas; ++area) {
    kordelan::AreaRecord r = kordelan::BuildAreaRecord(
        {"Benchmark uploads, area " + std::to_string(area), AreaName(area)});
    for (size_t i = 0; i < kordelan::kAreaRestWidth; ++i) {
      r[kordelan::kAreaRestOffset + i] = static_cast<unsigned char>(area + i);
    }
    records.push_back(r);
  }
  return kordelan::AreaListFileBytes(records);
}

// Creates one working-directory file of `length` bytes, sparse.
void MakeSizedFile(int dir_fd, const std::string& name, off_t length) {
  int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create " + name + ": " + std::strerror(errno));
  if (length > 0 && ::ftruncate(fd, length) != 0) {
    Fail("cannot size " + name + ": " + std::strerror(errno));
  }
  ::close(fd);
}

struct FileCounts {
  int named = 0;
  int named_lower = 0;
  int unnamed = 0;
};

// The working directory's files: every `step`-th record's file (a third of
// them in lower case), then unnamed ones up to `shape.files`.
FileCounts MakeWorkingFiles(const std::filesystem::path& root, const BoardShape& shape) {
  int dir_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) Fail("cannot open " + root.string());
  FileCounts counts;
  uint64_t total = static_cast<uint64_t>(shape.areas) * static_cast<uint64_t>(shape.records);
  uint64_t wanted = static_cast<uint64_t>(shape.files / kNamedShare);
  uint64_t step = wanted == 0 ? 0 : std::max<uint64_t>(1, total / wanted);
  for (uint64_t g = 0; step != 0 && g < total && counts.named < shape.files; g += step) {
    std::string base, extension;
    RecordName(g, &base, &extension);
    std::string name = base + "." + extension;
    bool lower = (g / step) % kLowerCaseShare == 0;
    if (lower) {
      name = Lower(name);
      ++counts.named_lower;
    }
    MakeSizedFile(dir_fd, name,
                  kSmallestFile + static_cast<off_t>((g * 2654435761ull) % kFileSizeSpread));
    ++counts.named;
  }
  for (int k = 0; counts.named + counts.unnamed < shape.files; ++k) {
    char text[24];
    std::snprintf(text, sizeof text, "X%07d.DAT", k);
    std::string name = text;
    if (k % kExtraLowerCaseShare == 0) name = Lower(name);
    MakeSizedFile(dir_fd, name, 0);
    ++counts.unnamed;
  }
  ::close(dir_fd);
  return counts;
}

std::string StampText(const BoardShape& shape) {
  return "areas=" + std::to_string(shape.areas) + " records=" + std::to_string(shape.records) +
         " files=" + std::to_string(shape.files) + " lookup=" + std::to_string(shape.lookup_areas) +
         "\n";
}

// Fails, saying what is missing, unless the file system holding `root` has
// room for the board, the report its runs write, and an inode per file.
void CheckFreeSpace(const std::filesystem::path& root, const BoardShape& shape) {
  struct statvfs info;
  if (::statvfs(root.c_str(), &info) != 0) Fail("cannot statvfs " + root.string());
  int64_t records = static_cast<int64_t>(shape.areas) * shape.records;
  int64_t databases =
      static_cast<int64_t>(shape.areas) * (shape.records + 1) *
          static_cast<int64_t>(kordelan::kFileRecordSize) +
      static_cast<int64_t>(shape.areas) * static_cast<int64_t>(kordelan::kAreaRecordSize);
  int64_t report = records * kReportBytesPerRecord + shape.areas * kReportBytesPerArea;
  int64_t needed =
      databases + report + static_cast<int64_t>(shape.files) * kEntryBytes + kSpareBytes;
  int64_t free_bytes = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  int64_t inodes_needed = shape.files + shape.areas + 16;
  bool short_of_bytes = free_bytes < needed;
  bool short_of_inodes = info.f_files != 0 && static_cast<int64_t>(info.f_favail) < inodes_needed;
  if (short_of_bytes || short_of_inodes) {
    std::fprintf(stderr,
                 "make_bench_board: not enough free space under %s: the board and its report "
                 "need %lld MB and %lld inodes; %lld MB and %lld inodes are free.\n",
                 root.c_str(), static_cast<long long>(needed >> 20),
                 static_cast<long long>(inodes_needed), static_cast<long long>(free_bytes >> 20),
                 static_cast<long long>(info.f_favail));
    std::exit(3);
  }
  std::printf("Free space under %s: %lld MB (the board and its report need about %lld MB)\n",
              root.c_str(), static_cast<long long>(free_bytes >> 20),
              static_cast<long long>(needed >> 20));
}

// Makes `root` an empty directory, removing only a board written here before.
void PrepareDirectory(const std::filesystem::path& root) {
  std::error_code error;
  if (std::filesystem::exists(root)) {
    bool ours =
        std::filesystem::exists(root / kStampFile) || std::filesystem::exists(root / kPartialFile);
    if (!ours && !std::filesystem::is_empty(root)) {
      Fail(root.string() + " is not empty and holds no benchmark board; refusing to clear it");
    }
    std::filesystem::remove_all(root, error);
    if (error) Fail("cannot clear " + root.string() + ": " + error.message());
  }
  std::filesystem::create_directories(root / "DATA", error);
  if (error) Fail("cannot create " + root.string() + ": " + error.message());
}

int ParseCount(const char* text, int least, int most, const char* what) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < least || value > most) {
    Fail(std::string("bad ") + what + ": " + text);
  }
  return static_cast<int>(value);
}

void Usage() {
  std::fprintf(stderr,
               "usage: make_bench_board DIRECTORY [--areas N] [--records N] [--files N] "
               "[--lookup-list N]\n"
               "  defaults: %d areas of %d records, %d files in the working directory\n",
               kDefaultAreas, kDefaultRecords, kDefaultFiles);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  std::filesystem::path root = argv[1];
  BoardShape shape;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) Usage();
    std::string option = argv[i];
    if (option == "--areas") {
      shape.areas = ParseCount(argv[i + 1], 1, kMaxAreas, "area count");
    } else if (option == "--records") {
      shape.records = ParseCount(argv[i + 1], 1, 32000, "record count");
    } else if (option == "--files") {
      shape.files = ParseCount(argv[i + 1], 0, 10000000, "file count");
    } else if (option == "--lookup-list") {
      shape.lookup_areas = ParseCount(argv[i + 1], 0, kMaxAreas, "lookup area count");
    } else {
      Usage();
    }
  }
  shape.lookup_areas = std::min(shape.lookup_areas, shape.areas);

  std::filesystem::path parent = std::filesystem::absolute(root).parent_path();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  CheckFreeSpace(parent, shape);
  PrepareDirectory(root);
  WriteFile(root / kPartialFile, StampText(shape));

  WriteFile(root / "CHAIN.TXT", kordelan::ChainFileBytes("BENCH SYSOP", "Bench Sysop", "DATA\\"));
  WriteFile(root / "DATA" / "DIRS.DAT", AreaList(shape));
  for (int area = 1; area <= shape.areas; ++area) {
    WriteFile(root / "DATA" / (AreaName(area) + ".DIR"), Database(shape, area));
  }
  if (shape.lookup_areas > 0) {
    std::string list;
    for (int area = 1; area <= shape.lookup_areas; ++area) list += AreaName(area) + "\r\n";
    WriteFile(root / kLookupListFile, list);
  }
  FileCounts counts = MakeWorkingFiles(root, shape);

  std::filesystem::remove(root / kPartialFile, error);
  WriteFile(root / kStampFile, StampText(shape));
  std::printf(
      "Board written to %s: %d areas of %d records, %d files in the working directory "
      "(%d named by records, %d of them in lower case; %d unnamed)\n",
      root.c_str(), shape.areas, shape.records, counts.named + counts.unnamed, counts.named,
      counts.named_lower, counts.unnamed);
  return 0;
}
