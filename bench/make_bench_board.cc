// Writes a benchmark board into the directory given as the first argument:
// CHAIN.TXT, DATA/DIRS.DAT, one shuffled .DIR database per area, a working
// directory of files named in lower case, and with --area-paths a directory
// per area holding its records' files and, with --orphans, small archives no
// record names. Everything is drawn from fixed seeds, so the same options
// always give the same board.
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
#include <unordered_set>
#include <vector>

#include "bench_random.h"
#include "boarddata/board_records.h"
#include "maintenance/orphan_uploads.h"
#include "runtime/text_store.h"
#include "support/record_builder.h"
#include "upload_archives.h"

namespace {

using kordelan::FileRecord;

constexpr int kDefaultAreas = 928;
constexpr int kDefaultRecords = 910;
constexpr int kDefaultFiles = 100000;
constexpr int kDefaultFoundShare = 1;  // of kDefaultFoundOf records name an existing file
constexpr int kDefaultFoundOf = 3;
constexpr int kMaxAreas = 9999;  // area names are AREAnnnn
constexpr int kMaxRecords = 32000;
constexpr int kMaxFiles = 10000000;
constexpr int kMinWords = 2;
constexpr int kMaxWords = 8;
constexpr size_t kMaxDescription = 58;     // the field's width less its NUL
constexpr int64_t kSortBudget = 50000;     // of the 58,128-byte text store, for one area's keys
constexpr int kNameDigits = 7;             // "0A3F9C1 .ZIP"
constexpr uint32_t kNameSpace = 1u << 28;  // 7 hex digits
constexpr uint32_t kNameMask = kNameSpace - 1;
constexpr char kStoredExtension[] = " .ZIP";  // the stored 8+dot+3 layout after 7 digits
constexpr char kHostExtension[] = ".zip";
constexpr int32_t kSmallestFile = 100;
constexpr int32_t kFileSizeSpread = 2000000;
constexpr int32_t kFirstUploadTime = 700000000;
constexpr int32_t kUploadTimeSpread = 100000000;
constexpr int kDownloadSpread = 3000;
constexpr int kOddDateShare = 50;  // dates stored as "YYMM/DD/"
constexpr int64_t kReportBytesPerRecord = 80;
constexpr int64_t kReportBytesPerArea = 5 * 80;
constexpr int64_t kReportsPerRun = 2;  // the program's and the floor's
constexpr int64_t kEntryBytes = 512;   // directory entry and inode, per file
constexpr int64_t kSpareBytes = 16 << 20;
constexpr int64_t kSpareInodes = 16;
constexpr uint64_t kFieldSeed = 0x4B4F5244454C414Eull;
constexpr uint64_t kNameSeed = 0x4E414D4553454544ull;
constexpr uint64_t kOrphanSeed = 0x4F525048414E5321ull;
constexpr int kOrphanSpreadOf = 10;  // an area's orphans: the mean, give or take a tenth
constexpr int64_t kFirstOrphanTime = 946684800;  // 2000-01-01: long settled
constexpr int64_t kOrphanTimeSpread = 20 * 365 * 86400;
constexpr int64_t kOrphanBytes = 4096;  // an archive and its entry, at most
constexpr char kHeaderText[] = "KORDELAN BENCHMARK";
constexpr char kStampFile[] = "KBENCH.OK";
constexpr char kPartialFile[] = "KBENCH.TMP";
constexpr char kLayout[] = "hex-names-2";  // changes whenever the board's bytes do
constexpr char kAreaDirectoryRoot[] = "files";
// The planted pairs: pair p is two files of kPairLength + p * kPairStep
// bytes, below every area file's own length (kOwnLengthBase + its name
// index); every kPairsApart-th pair differs in its last byte.
constexpr int kMaxDuplicatePairs = 3000;
constexpr off_t kOwnLengthBase = 1000000;
constexpr off_t kPairLength = 1024;
constexpr off_t kPairStep = 331;
constexpr int kPairsApart = 3;
constexpr uint64_t kPairSeed = 0x5041495253454544ull;
constexpr char kPairName[] = "dup%05d.bin";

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
  bool check_only = false;  // --is-complete: only tell whether the board is there
  int areas = kDefaultAreas;
  int records = kDefaultRecords;
  int files = kDefaultFiles;  // in the working directory
  int found_share = kDefaultFoundShare;
  int found_of = kDefaultFoundOf;
  bool area_paths = false;  // each area's files in a directory of its own
  // With area paths: every area file of a length of its own, and this many
  // pairs of files of one length in two areas' directories planted beside
  // them (--duplicate-pairs), for --duplicates.
  int duplicate_pairs = 0;
  int orphans = 0;  // archives no record names, per area directory on average
};

using Random = BenchRandom;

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

// The records of one area that name an existing file.
int FoundPerArea(const BoardShape& shape) {
  return static_cast<int>(
      (static_cast<int64_t>(shape.records) * shape.found_share + shape.found_of / 2) /
      shape.found_of);
}

// Name index i (below kNameSpace) to a 28-bit value, one to one: names
// then come in no order that the sort or a hash could lean on.
uint32_t ScrambledName(uint32_t i) {
  uint32_t x = (i * 0x2545F491u + 0x6A09E667u) & kNameMask;
  x ^= x >> 13;
  x = (x * 0x9E3779B1u) & kNameMask;
  x ^= x >> 11;
  return x;
}

// The 7 hex digits of name index i, in capitals.
std::string HexDigits(uint32_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", kNameDigits, ScrambledName(i));
  return text;
}

std::string StoredName(uint32_t i) { return HexDigits(i) + kStoredExtension; }

std::string HostName(uint32_t i) {
  std::string name = HexDigits(i);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name + kHostExtension;
}

off_t FileLength(uint32_t i) {
  return kSmallestFile + static_cast<off_t>((i * 2654435761ull) % kFileSizeSpread);
}

// The first name index of the names no working-directory file has: the
// working directory holds indexes 0 .. files - 1.
uint32_t FirstUnusedIndex(const BoardShape& shape) { return static_cast<uint32_t>(shape.files); }

// The name index of each record of area `area` (from 1), distinct within
// the area; the first FoundPerArea of them have a file. Without area paths
// those are working-directory files drawn at random (an index may recur in
// other areas); all others are indexes no other record of the board has.
std::vector<uint32_t> AreaNameIndexes(const BoardShape& shape, int area) {
  Random random(kNameSeed ^ static_cast<uint64_t>(area));
  const int found = FoundPerArea(shape);
  const uint32_t own = FirstUnusedIndex(shape) +
                       static_cast<uint32_t>(area - 1) * static_cast<uint32_t>(shape.records);
  std::vector<uint32_t> indexes;
  indexes.reserve(static_cast<size_t>(shape.records));
  std::unordered_set<uint32_t> taken;
  for (int j = 0; j < shape.records; ++j) {
    if (j >= found || shape.area_paths) {
      indexes.push_back(own + static_cast<uint32_t>(j));
      continue;
    }
    uint32_t index;
    do {
      index = static_cast<uint32_t>(random.Below(static_cast<uint64_t>(shape.files)));
    } while (!taken.insert(index).second);
    indexes.push_back(index);
  }
  return indexes;
}

// Two to eight words, at most kMaxDescription bytes (words dropped from
// the end until it fits).
std::string Description(Random& random) {
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  int words = kMinWords + static_cast<int>(random.Below(kMaxWords - kMinWords + 1));
  std::vector<std::string> chosen;
  for (int w = 0; w < words; ++w) chosen.push_back(kWords[random.Below(kWordCount)]);
  std::string text;
  for (;;) {
    text.clear();
    for (const std::string& word : chosen) text += (text.empty() ? "" : " ") + word;
    if (text.size() <= kMaxDescription || chosen.size() <= static_cast<size_t>(kMinWords)) break;
    chosen.pop_back();
  }
  text.resize(std::min(text.size(), kMaxDescription));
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

// A record named by name index `index` with the description given; its
// other fields and then its opaque bytes are drawn from `random` in a fixed
// order, so a board never changes.
FileRecord MakeRecord(uint32_t index, const std::string& description, Random& random) {
  kordelan::FileFields fields;
  fields.name = StoredName(index);
  fields.description = description;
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

// The host path of area `area`'s own directory, relative to the board.
std::string AreaDirectoryPath(int area) {
  char text[32];
  std::snprintf(text, sizeof text, "%s/area%04d", kAreaDirectoryRoot, area);
  return text;
}

// The database of area `area` (from 1): a header, then its records in a
// shuffled order. Names and descriptions are distinct within the area, so
// that either sort has one right order. Fails when sorting it by
// description would not fit the text store.
std::string Database(const BoardShape& shape, int area) {
  Random random(kFieldSeed ^ static_cast<uint64_t>(area));
  std::vector<uint32_t> indexes = AreaNameIndexes(shape, area);
  std::unordered_set<std::string> descriptions;
  std::vector<FileRecord> records;
  records.reserve(indexes.size());
  int64_t key_cost = kordelan::kTextSlotCost * static_cast<int64_t>(indexes.size());
  for (uint32_t index : indexes) {
    std::string description;
    do {
      description = Description(random);
    } while (!descriptions.insert(description).second);
    key_cost += kordelan::TextCost(description.size());
    records.push_back(MakeRecord(index, description, random));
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

// DIRS.DAT: area n is titled after its number. With area paths each record
// holds its directory's path; otherwise the bytes after its name follow from
// n, so that neighbouring areas differ in them too.
std::string AreaList(const BoardShape& shape) {
  std::vector<kordelan::AreaRecord> records;
  for (int area = 1; area <= shape.areas; ++area) {
    kordelan::AreaFields fields{"Benchmark uploads, area " + std::to_string(area), AreaName(area)};
    if (shape.area_paths) {
      fields.path = AreaDirectoryPath(area);
      records.push_back(kordelan::BuildAreaRecord(fields));
      continue;
    }
    kordelan::AreaRecord r = kordelan::BuildAreaRecord(fields);
    for (size_t i = 0; i < kordelan::kAreaRestWidth; ++i) {
      r[kordelan::kAreaRestOffset + i] = static_cast<unsigned char>(area + i);
    }
    records.push_back(r);
  }
  return kordelan::AreaListFileBytes(records);
}

// The most orphans an area's directory holds.
int MostOrphans(const BoardShape& shape) { return shape.orphans + shape.orphans / kOrphanSpreadOf; }

// How many orphans area `area`'s directory holds: the mean, give or take
// a tenth.
int OrphanCount(const BoardShape& shape, int area) {
  Random random(kOrphanSeed ^ static_cast<uint64_t>(area));
  const int spread = shape.orphans / kOrphanSpreadOf;
  return shape.orphans - spread + static_cast<int>(random.Below(2 * spread + 1));
}

// The name index of orphan `j` of area `area`: beyond every record's name.
uint32_t OrphanIndex(const BoardShape& shape, int area, int j) {
  const uint32_t first = FirstUnusedIndex(shape) +
                         static_cast<uint32_t>(shape.areas) * static_cast<uint32_t>(shape.records);
  return first + static_cast<uint32_t>(area - 1) * static_cast<uint32_t>(MostOrphans(shape)) +
         static_cast<uint32_t>(j);
}

// Creates one file of `length` bytes, sparse, in the directory open on `dir_fd`.
void MakeSizedFile(int dir_fd, const std::string& name, off_t length) {
  int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create " + name + ": " + std::strerror(errno));
  if (length > 0 && ::ftruncate(fd, length) != 0) {
    Fail("cannot size " + name + ": " + std::strerror(errno));
  }
  ::close(fd);
}

int OpenDirectory(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + path.string() + ": " + std::strerror(errno));
  return fd;
}

// The working directory's files: name indexes 0 .. files - 1.
void MakeWorkingFiles(const std::filesystem::path& root, const BoardShape& shape) {
  int dir_fd = OpenDirectory(root);
  for (int i = 0; i < shape.files; ++i) {
    uint32_t index = static_cast<uint32_t>(i);
    MakeSizedFile(dir_fd, HostName(index), FileLength(index));
  }
  ::close(dir_fd);
}

// The length of an area file with name index `index` when the board plants
// pairs: its own, and sparse like the others.
off_t OwnLength(uint32_t index) { return kOwnLengthBase + static_cast<off_t>(index); }

// Each area's directory with the files of its found records; returns how
// many files they hold.
int64_t MakeAreaDirectories(const std::filesystem::path& root, const BoardShape& shape) {
  const size_t found = static_cast<size_t>(FoundPerArea(shape));
  int64_t made = 0;
  for (int area = 1; area <= shape.areas; ++area) {
    std::filesystem::path path = root / AreaDirectoryPath(area);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) Fail("cannot create " + path.string() + ": " + error.message());
    int dir_fd = OpenDirectory(path);
    std::vector<uint32_t> indexes = AreaNameIndexes(shape, area);
    for (size_t j = 0; j < found; ++j) {
      const off_t length =
          shape.duplicate_pairs > 0 ? OwnLength(indexes[j]) : FileLength(indexes[j]);
      MakeSizedFile(dir_fd, HostName(indexes[j]), length);
      ++made;
    }
    ::close(dir_fd);
  }
  return made;
}

// Writes `bytes` as the new file `name` in the directory open on `dir_fd`.
void MakeFileWith(int dir_fd, const std::string& name, const std::string& bytes) {
  int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot create " + name + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write " + name + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) Fail("cannot close " + name + ": " + std::strerror(errno));
}

// The planted pairs: pair p in the directories of areas p and p + half the
// areas (counted round), its bytes drawn from its own seed.
void PlantDuplicatePairs(const std::filesystem::path& root, const BoardShape& shape) {
  for (int p = 0; p < shape.duplicate_pairs; ++p) {
    Random random(kPairSeed ^ static_cast<uint64_t>(p));
    std::string bytes(static_cast<size_t>(kPairLength + p * kPairStep), '\0');
    for (char& b : bytes) b = static_cast<char>(random.Next());
    char name[32];
    std::snprintf(name, sizeof name, kPairName, p);
    const int areas[] = {1 + p % shape.areas, 1 + (p + shape.areas / 2) % shape.areas};
    for (int side = 0; side < 2; ++side) {
      if (side == 1 && p % kPairsApart == kPairsApart - 1) bytes.back() ^= 1;
      int dir_fd = OpenDirectory(root / AreaDirectoryPath(areas[side]));
      MakeFileWith(dir_fd, name, bytes);
      ::close(dir_fd);
    }
  }
}

// Writes the archives no record names into each area's directory, each
// with a modification time long past; returns how many bytes they hold.
int64_t MakeOrphanArchives(const std::filesystem::path& root, const BoardShape& shape,
                           int64_t* made) {
  int64_t bytes = 0;
  for (int area = 1; area <= shape.areas; ++area) {
    int dir_fd = OpenDirectory(root / AreaDirectoryPath(area));
    const int count = OrphanCount(shape, area);
    for (int j = 0; j < count; ++j) {
      const uint32_t index = OrphanIndex(shape, area, j);
      Random random(kOrphanSeed ^ (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull));
      const kordelan::UploadArchive archive = kordelan::DrawUploadArchive(random.Next());
      std::string name = HostName(index);
      name.replace(name.find('.'), std::string::npos, archive.extension);
      const std::string content = kordelan::ArchiveBytes(archive);
      int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) Fail("cannot create " + name + ": " + std::strerror(errno));
      if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        Fail("cannot write " + name + ": " + std::strerror(errno));
      }
      struct timespec times[2];
      times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(
          kFirstOrphanTime + static_cast<int64_t>(random.Below(kOrphanTimeSpread)));
      times[0].tv_nsec = times[1].tv_nsec = 0;
      if (::futimens(fd, times) != 0) Fail("cannot date " + name + ": " + std::strerror(errno));
      if (::close(fd) != 0) Fail("cannot close " + name + ": " + std::strerror(errno));
      bytes += static_cast<int64_t>(content.size());
      ++*made;
    }
    ::close(dir_fd);
  }
  return bytes;
}

std::string StampText(const BoardShape& shape) {
  const std::string orphans =
      shape.orphans > 0 ? " orphans=" + std::to_string(shape.orphans) + " archives=2" : "";
  return std::string("layout=") + kLayout + " areas=" + std::to_string(shape.areas) +
         " records=" + std::to_string(shape.records) + " files=" + std::to_string(shape.files) +
         " found=" + std::to_string(shape.found_share) + "/" + std::to_string(shape.found_of) +
         " area-paths=" + (shape.area_paths ? "yes" : "no") +
         (shape.duplicate_pairs > 0 ? " duplicate-pairs=" + std::to_string(shape.duplicate_pairs)
                                    : "") +
         orphans + "\n";
}

// Fails with status 3, saying what is missing, unless the file system
// holding `root` has room for the board, the reports its runs write, and
// an inode per file.
void CheckFreeSpace(const std::filesystem::path& root, const BoardShape& shape) {
  struct statvfs info;
  if (::statvfs(root.c_str(), &info) != 0) Fail("cannot statvfs " + root.string());
  int64_t records = static_cast<int64_t>(shape.areas) * shape.records;
  const int64_t orphans = static_cast<int64_t>(shape.areas) * MostOrphans(shape);
  int64_t files = shape.files + orphans +
                  (shape.area_paths ? static_cast<int64_t>(shape.areas) * FoundPerArea(shape) : 0);
  int64_t directories = shape.area_paths ? shape.areas + 1 : 0;
  int64_t databases =
      static_cast<int64_t>(shape.areas) * (shape.records + 1) *
          static_cast<int64_t>(kordelan::kFileRecordSize) +
      static_cast<int64_t>(shape.areas) * static_cast<int64_t>(kordelan::kAreaRecordSize);
  int64_t reports =
      kReportsPerRun * (records * kReportBytesPerRecord + shape.areas * kReportBytesPerArea);
  int64_t needed = databases + reports + (files + directories) * kEntryBytes +
                   orphans * kOrphanBytes + kSpareBytes;
  int64_t free_bytes = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  int64_t inodes_needed = files + directories + shape.areas + kSpareInodes;
  bool short_of_bytes = free_bytes < needed;
  bool short_of_inodes = info.f_files != 0 && static_cast<int64_t>(info.f_favail) < inodes_needed;
  if (short_of_bytes || short_of_inodes) {
    std::fprintf(stderr,
                 "make_bench_board: not enough free space under %s: the board and its reports "
                 "need %lld MB and %lld inodes; %lld MB and %lld inodes are free.\n",
                 root.c_str(), static_cast<long long>(needed >> 20),
                 static_cast<long long>(inodes_needed), static_cast<long long>(free_bytes >> 20),
                 static_cast<long long>(info.f_favail));
    std::exit(3);
  }
  std::printf(
      "Free space under %s: %lld MB and %lld inodes (the board and its reports need "
      "about %lld MB and %lld inodes)\n",
      root.c_str(), static_cast<long long>(free_bytes >> 20), static_cast<long long>(info.f_favail),
      static_cast<long long>(needed >> 20), static_cast<long long>(inodes_needed));
}

// True iff `root` holds a board of `shape` whose writing finished.
bool IsComplete(const std::filesystem::path& root, const BoardShape& shape) {
  std::FILE* stamp = std::fopen((root / kStampFile).c_str(), "rb");
  if (stamp == nullptr) return false;
  char text[512];
  size_t length = std::fread(text, 1, sizeof text, stamp);
  std::fclose(stamp);
  return std::string(text, length) == StampText(shape);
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

// "N/D": N of every D records name an existing file.
void ParseShare(const std::string& text, BoardShape* shape) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) Fail("bad share (N/D): " + text);
  shape->found_of = ParseCount(text.substr(slash + 1).c_str(), 1, kMaxRecords, "share");
  shape->found_share = ParseCount(text.substr(0, slash).c_str(), 0, shape->found_of, "share");
}

void Usage() {
  std::fprintf(stderr,
               "usage: make_bench_board DIRECTORY [--areas N] [--records N] [--files N] "
               "[--found N/D] [--area-paths [--duplicate-pairs N] [--orphans N]] [--is-complete]\n"
               "  defaults: %d areas of %d records, %d files in the working directory, "
               "%d/%d of the records naming an existing file\n"
               "  --orphans N: with --area-paths, about N archives per area directory that "
               "no record names\n"
               "  --is-complete: exit 0 iff DIRECTORY holds a whole board of this shape, "
               "else 1; write nothing\n"
               "  --duplicate-pairs N: every area file of its own length, and N pairs of "
               "files of one length (1 KiB to 970 KiB) in two areas' directories, every third "
               "pair differing in its last byte (at most 3000)\n",
               kDefaultAreas, kDefaultRecords, kDefaultFiles, kDefaultFoundShare, kDefaultFoundOf);
  std::exit(2);
}

BoardShape TakeShape(int argc, char** argv) {
  BoardShape shape;
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--area-paths") {
      shape.area_paths = true;
      continue;
    }
    if (option == "--is-complete") {
      shape.check_only = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (option == "--areas") {
      shape.areas = ParseCount(value, 1, kMaxAreas, "area count");
    } else if (option == "--records") {
      shape.records = ParseCount(value, 1, kMaxRecords, "record count");
    } else if (option == "--files") {
      shape.files = ParseCount(value, 0, kMaxFiles, "file count");
    } else if (option == "--found") {
      ParseShare(value, &shape);
    } else if (option == "--duplicate-pairs") {
      shape.duplicate_pairs = ParseCount(value, 0, kMaxDuplicatePairs, "pair count");
    } else if (option == "--orphans") {
      shape.orphans = ParseCount(value, 0, static_cast<int>(kordelan::kMostAreaRecords), "orphans");
    } else {
      Usage();
    }
  }
  if (shape.duplicate_pairs > 0 && (!shape.area_paths || shape.areas < 2)) {
    Fail("--duplicate-pairs needs --area-paths and two areas");
  }
  if (!shape.area_paths && FoundPerArea(shape) > shape.files) {
    Fail("an area names more existing files than the working directory holds");
  }
  if (shape.orphans > 0 && !shape.area_paths) Fail("--orphans needs --area-paths");
  if (shape.orphans > 0 &&
      static_cast<size_t>(shape.records + MostOrphans(shape)) > kordelan::kMostAreaRecords) {
    Fail("an area's records and orphans would not fit the " +
         std::to_string(kordelan::kMostAreaRecords) + " records an area takes");
  }
  if (static_cast<int64_t>(shape.files) +
          static_cast<int64_t>(shape.areas) * (shape.records + MostOrphans(shape)) >
      static_cast<int64_t>(kNameSpace)) {
    Fail("more names than 7 hex digits can tell apart");
  }
  return shape;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  std::filesystem::path root = argv[1];
  BoardShape shape = TakeShape(argc, argv);
  if (shape.check_only) return IsComplete(root, shape) ? 0 : 1;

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
  MakeWorkingFiles(root, shape);
  int64_t area_files = shape.area_paths ? MakeAreaDirectories(root, shape) : 0;
  PlantDuplicatePairs(root, shape);
  int64_t orphans = 0;
  int64_t orphan_bytes = shape.orphans > 0 ? MakeOrphanArchives(root, shape, &orphans) : 0;

  std::filesystem::remove(root / kPartialFile, error);
  WriteFile(root / kStampFile, StampText(shape));
  std::printf(
      "Board written to %s: %d areas of %d records, %d of each naming an existing file; "
      "%d files in the working directory",
      root.c_str(), shape.areas, shape.records, FoundPerArea(shape), shape.files);
  if (shape.area_paths) {
    std::printf(", %lld in %d area directories", static_cast<long long>(area_files), shape.areas);
  }
  if (orphans > 0) {
    std::printf(", and %lld archives no record names (%lld bytes)", static_cast<long long>(orphans),
                static_cast<long long>(orphan_bytes));
  }
  std::printf("\n");
  return 0;
}
