// The floor of a maintenance run: only the I/O the run's behaviour requires, in
// plain POSIX calls. One listing per directory looked in, each database read
// whole, a file opened only when its name is listed, each changed region
// written once through a journal, and the report through one buffer.
//   bench_floor BOARD [--area-paths] [/NOSORT] [/M=D] [/B] [/R=FILE]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boarddata/board_records.h"

namespace {

using kordelan::kFileRecordSize;

constexpr int kDataDirectoryLine = 18;
constexpr char kChainFile[] = "CHAIN.TXT";
constexpr char kAreaListFile[] = "DIRS.DAT";
constexpr char kDatabaseExtension[] = ".DIR";
constexpr char kJournalFile[] = "FLOOR.JNL";
constexpr char kAreaPathsOption[] = "--area-paths";
constexpr size_t kBaseNameWidth = 8;
constexpr size_t kExtensionWidth = 4;
constexpr int kLookupOpenFlags = O_RDONLY | O_NONBLOCK;
constexpr int64_t kLargestFileSize = INT32_MAX;
constexpr size_t kReportBufferSize = 64 << 10;
constexpr size_t kRuleWidth = 78;
constexpr char kDoubleRule = '\xCD';
constexpr char kSingleRule = '\xC4';
constexpr char kLineEnd[] = "\r\n";
constexpr int kTitleColumns = 45;
constexpr int kCountColumns = 3;
constexpr int kNameColumns = 13;
constexpr int kSizeColumns = 8;
constexpr int kDateColumns = 10;
constexpr int kDownloadsColumns = 5;
constexpr size_t kDateTail = 6;
constexpr size_t kDateHead = 2;

enum class SortKey { None, Name, Description };

struct Mode {
  SortKey key = SortKey::Name;
  bool reverse = false;
  bool area_paths = false;
  std::string report;  // empty: no report
};

// A directory's entries by their name in capitals, each mapped to the
// entry's own name. The boards hold no two names that differ only in case.
using Listing = std::unordered_map<std::string, std::string>;

struct Counts {
  long areas = 0;
  long records = 0;
  long found = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void WriteAll(int fd, const char* bytes, size_t count, const char* what) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(what);
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void PWriteAll(int fd, const std::string& bytes, off_t offset, const char* what) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(what);
    done += static_cast<size_t>(n);
  }
}

// The whole file open on `fd`, its length taken with one fstat.
std::string ReadWhole(int fd, const std::string& what) {
  struct stat info;
  if (::fstat(fd, &info) != 0) Fail(what);
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(what);
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

std::string ReadWholeFile(int dir_fd, const std::string& name) {
  int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(name);
  std::string bytes = ReadWhole(fd, name);
  ::close(fd);
  return bytes;
}

void FoldToCapitals(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// The listing of the directory open on `dir_fd`, read once.
Listing ReadListing(int dir_fd, const std::string& what) {
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(what);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) Fail(what);
  Listing listing;
  while (const struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string folded = name;
    FoldToCapitals(folded);
    listing.emplace(std::move(folded), std::move(name));
  }
  ::closedir(dir);
  return listing;
}

// The text of a field up to its first NUL.
std::string_view Field(const unsigned char* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - field) : width;
  return {reinterpret_cast<const char*>(field), length};
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The name a record's file is looked up by, in capitals: the first 8 bytes
// of its stored name and the last 4, each without trailing blanks.
void LookupName(const unsigned char* record, std::string* name) {
  std::string_view stored = Field(record + kordelan::kFileNameOffset, kordelan::kFileNameWidth);
  name->assign(TrimRight(stored.substr(0, std::min(stored.size(), kBaseNameWidth))));
  size_t tail = std::min(stored.size(), kExtensionWidth);
  name->append(TrimRight(stored.substr(stored.size() - tail)));
  FoldToCapitals(*name);
}

// The records of `loaded` in sorted order: by the key's text (bytes
// unsigned, a prefix first), largest first in reverse.
std::string SortedRegion(const unsigned char* loaded, size_t count, const Mode& mode) {
  size_t offset =
      mode.key == SortKey::Description ? kordelan::kDescriptionOffset : kordelan::kFileNameOffset;
  size_t width =
      mode.key == SortKey::Description ? kordelan::kDescriptionWidth : kordelan::kFileNameWidth;
  std::vector<std::string_view> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = Field(loaded + i * kFileRecordSize + offset, width);
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return mode.reverse ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  std::string region(count * kFileRecordSize, '\0');
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(region.data() + i * kFileRecordSize, loaded + order[i] * kFileRecordSize,
                kFileRecordSize);
  }
  return region;
}

// Puts the length of each record's listed file into the record: one open,
// fstat and close per listed name. Returns how many were found.
long UpdateSizes(int dir_fd, const Listing& listing, std::string& region) {
  long found = 0;
  std::string name;
  for (size_t at = 0; at + kFileRecordSize <= region.size(); at += kFileRecordSize) {
    unsigned char* record = reinterpret_cast<unsigned char*>(region.data() + at);
    LookupName(record, &name);
    auto entry = listing.find(name);
    if (entry == listing.end()) continue;
    int fd = ::openat(dir_fd, entry->second.c_str(), kLookupOpenFlags);
    if (fd < 0) continue;
    struct stat info;
    int result = ::fstat(fd, &info);
    ::close(fd);
    if (result != 0) continue;
    kordelan::WriteInt32(record + kordelan::kFileSizeOffset,
                         static_cast<int32_t>(std::min<int64_t>(info.st_size, kLargestFileSize)));
    ++found;
  }
  return found;
}

// The region reaches the journal and the medium, then its place in the
// database and the medium; then the journal is emptied.
void WriteThroughJournal(int journal_fd, int database_fd, const std::string& region,
                         const std::string& what) {
  PWriteAll(journal_fd, region, 0, "journal write");
  if (::fdatasync(journal_fd) != 0) Fail("journal fdatasync");
  PWriteAll(database_fd, region, static_cast<off_t>(kFileRecordSize), what.c_str());
  if (::fdatasync(database_fd) != 0) Fail(what);
  if (::ftruncate(journal_fd, 0) != 0) Fail("journal ftruncate");
}

// Buffered report output.
class Report {
 public:
  explicit Report(int fd) : fd_(fd) { buffer_.reserve(kReportBufferSize); }
  void Line(std::string_view text) {
    if (buffer_.size() + text.size() + 2 > kReportBufferSize) Flush();
    buffer_.append(text);
    buffer_.append(kLineEnd);
  }
  void Flush() {
    WriteAll(fd_, buffer_.data(), buffer_.size(), "report write");
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
};

// The column titles laid into a blank rule-wide line at their columns.
std::string ColumnTitles() {
  struct Title {
    const char* text;
    size_t column;  // from 1
  };
  constexpr Title kTitles[] = {
      {"[Filename]", 2}, {"[Size]", 16}, {"[Date]", 25}, {"[DL]", 33}, {"[Uploaded By]", 38}};
  std::string line(kRuleWidth, ' ');
  for (const Title& title : kTitles) {
    line.replace(title.column - 1, std::strlen(title.text), title.text);
  }
  return line;
}

// A date ending in "/" shown rotated: its last six bytes before its first two.
std::string ShownDate(std::string_view date) {
  if (date.empty() || date.back() != '/') return std::string(date);
  size_t tail = std::min(date.size(), kDateTail);
  return std::string(date.substr(date.size() - tail)) +
         std::string(date.substr(0, std::min(date.size(), kDateHead)));
}

void ReportArea(Report& report, std::string_view title, const std::string& region) {
  static const std::string kColumnTitles = ColumnTitles();
  const size_t count = region.size() / kFileRecordSize;
  report.Line(std::string(kRuleWidth, kDoubleRule));
  char line[256];
  char count_text[24];
  std::snprintf(count_text, sizeof count_text, "%*zu", kCountColumns, count);
  if (std::strlen(count_text) > static_cast<size_t>(kCountColumns)) {
    std::snprintf(count_text, sizeof count_text, "%%%zu", count);
  }
  std::snprintf(line, sizeof line, "%-*.*sFiles: %s", kTitleColumns,
                static_cast<int>(std::min<size_t>(title.size(), kTitleColumns)), title.data(),
                count_text);
  report.Line(line);
  report.Line(std::string(kRuleWidth, kSingleRule));
  report.Line(kColumnTitles);
  report.Line(std::string(kRuleWidth, kSingleRule));
  for (size_t at = 0; at < region.size(); at += kFileRecordSize) {
    const unsigned char* r = reinterpret_cast<const unsigned char*>(region.data() + at);
    std::string_view name = Field(r + kordelan::kFileNameOffset, kordelan::kFileNameWidth);
    std::string date =
        ShownDate(Field(r + kordelan::kUploadDateOffset, kordelan::kUploadDateWidth));
    std::string_view uploader = Field(r + kordelan::kUploaderOffset, kordelan::kUploaderWidth);
    std::snprintf(line, sizeof line, "%-*.*s%*d%*.*s%*d %.*s", kNameColumns,
                  static_cast<int>(std::min<size_t>(name.size(), kNameColumns)), name.data(),
                  kSizeColumns, kordelan::ReadInt32(r + kordelan::kFileSizeOffset), kDateColumns,
                  kDateColumns, date.c_str(), kDownloadsColumns,
                  kordelan::ReadInt16(r + kordelan::kTimesDownloadedOffset),
                  static_cast<int>(uploader.size()), uploader.data());
    report.Line(line);
  }
}

// Where an area's files are looked up: a directory and its listing.
struct LookupPlace {
  int fd = -1;
  const Listing* listing = nullptr;
};

class Floor {
 public:
  Floor(int board_fd, const Mode& mode, const std::string& data_directory)
      : board_fd_(board_fd), mode_(mode), data_directory_(data_directory) {}

  void Start() {
    std::string journal = data_directory_ + kJournalFile;
    journal_fd_ =
        ::openat(board_fd_, journal.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (journal_fd_ < 0) Fail(journal);
    if (!mode_.report.empty()) {
      report_fd_ =
          ::openat(board_fd_, mode_.report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (report_fd_ < 0) Fail(mode_.report);
      report_ = Report(report_fd_);
    }
  }

  void ProcessArea(const kordelan::AreaRecord& area) {
    std::string_view dir_name = Field(&area[kordelan::kDirNameOffset], kordelan::kDirNameWidth);
    std::string path = data_directory_ + std::string(dir_name) + kDatabaseExtension;
    int fd = ::openat(board_fd_, path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Fail(path);
    std::string bytes = ReadWhole(fd, path);
    size_t count = bytes.size() / kFileRecordSize;
    count = count > 0 ? count - 1 : 0;
    if (count == 0) {  // the program leaves such an area out, report included
      ::close(fd);
      return;
    }
    const unsigned char* loaded =
        reinterpret_cast<const unsigned char*>(bytes.data()) + kFileRecordSize;
    std::string region = mode_.key == SortKey::None
                             ? bytes.substr(kFileRecordSize, count * kFileRecordSize)
                             : SortedRegion(loaded, count, mode_);
    long found = 0;
    int area_fd = -1;
    LookupPlace place = PlaceOf(area, &area_fd);
    if (place.listing != nullptr) found = UpdateSizes(place.fd, *place.listing, region);
    if (area_fd >= 0) ::close(area_fd);
    if (mode_.key != SortKey::None || found > 0) {
      WriteThroughJournal(journal_fd_, fd, region, path);
    }
    ::close(fd);
    if (report_fd_ >= 0) {
      ReportArea(report_, Field(&area[kordelan::kTitleOffset], kordelan::kTitleWidth), region);
    }
    ++counts_.areas;
    counts_.records += static_cast<long>(count);
    counts_.found += found;
  }

  void Finish() {
    if (report_fd_ >= 0) {
      report_.Flush();
      if (::close(report_fd_) != 0) Fail("report close");
    }
    ::close(journal_fd_);
    ::unlinkat(board_fd_, (data_directory_ + kJournalFile).c_str(), 0);
  }

  const Counts& counts() const { return counts_; }

 private:
  // The directory an area's files are looked up in. With area paths a
  // non-empty path is a host directory of its own, whose listing is read
  // now (`*area_fd` is then open on it); otherwise, and for an empty path,
  // the working directory, listed once for the run. No listing: sizes kept.
  LookupPlace PlaceOf(const kordelan::AreaRecord& area, int* area_fd) {
    std::string_view path;
    if (mode_.area_paths) {
      const unsigned char* field = &area[kordelan::kAreaPathOffset];
      if (std::memchr(field, 0, kordelan::kAreaPathWidth) == nullptr) return {};
      path = Field(field, kordelan::kAreaPathWidth);
    }
    if (path.empty()) {
      if (!working_listed_) {
        working_listing_ = ReadListing(board_fd_, "working directory");
        working_listed_ = true;
      }
      return {board_fd_, &working_listing_};
    }
    if (path.find('\\') != std::string_view::npos || (path.size() >= 2 && path[1] == ':')) {
      errno = EINVAL;
      Fail("DOS area path " + std::string(path));
    }
    *area_fd = ::openat(board_fd_, std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*area_fd < 0) return {};
    area_listing_ = ReadListing(*area_fd, std::string(path));
    return {*area_fd, &area_listing_};
  }

  int board_fd_;
  Mode mode_;
  std::string data_directory_;
  int journal_fd_ = -1;
  int report_fd_ = -1;
  Report report_{-1};
  bool working_listed_ = false;
  Listing working_listing_;
  Listing area_listing_;
  Counts counts_;
};

// The data directory from line 18 of CHAIN.TXT, with host separators.
std::string DataDirectory(int board_fd) {
  std::string text = ReadWholeFile(board_fd, kChainFile);
  size_t start = 0;
  for (int line = 1; line < kDataDirectoryLine && start != std::string::npos; ++line) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) {
    errno = EINVAL;
    Fail("CHAIN.TXT has too few lines");
  }
  std::string line = text.substr(start, text.find_first_of("\r\n", start) - start);
  std::replace(line.begin(), line.end(), '\\', '/');
  return line;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: bench_floor BOARD [%s] [/NOSORT] [/M=D] [/B] [/R=FILE]\n",
               kAreaPathsOption);
  std::exit(2);
}

// The run's options as the program reads them: "/M=" and the letter after
// it (N or D here), "/B" anywhere, "/R=" up to the next blank or slash.
Mode TakeMode(int argc, char** argv) {
  Mode mode;
  std::string command;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], kAreaPathsOption) == 0) {
      mode.area_paths = true;
    } else if (argv[i][0] == '/') {
      command += std::string(argv[i]) + " ";
    } else {
      Usage();
    }
  }
  FoldToCapitals(command);
  size_t method = command.find("/M=");
  if (method != std::string::npos && method + 3 < command.size()) {
    char letter = command[method + 3];
    if (letter == 'D') {
      mode.key = SortKey::Description;
    } else if (letter != 'N') {
      Usage();  // the floor sorts by name or by description only
    }
  }
  if (command.find("/NOSORT") != std::string::npos) mode.key = SortKey::None;
  mode.reverse = command.find("/B") != std::string::npos;
  size_t report = command.find("/R=");
  if (report != std::string::npos) {
    size_t start = report + 3;
    mode.report = command.substr(start, command.find_first_of(" /", start) - start);
  }
  return mode;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  Mode mode = TakeMode(argc, argv);
  int board_fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board_fd < 0) Fail(argv[1]);
  std::string data_directory = DataDirectory(board_fd);
  std::string list = ReadWholeFile(board_fd, data_directory + kAreaListFile);

  Floor floor(board_fd, mode, data_directory);
  floor.Start();
  for (size_t at = 0; at + kordelan::kAreaRecordSize <= list.size();
       at += kordelan::kAreaRecordSize) {
    kordelan::AreaRecord area;
    std::memcpy(area.data(), list.data() + at, area.size());
    floor.ProcessArea(area);
  }
  floor.Finish();
  ::close(board_fd);
  const Counts& counts = floor.counts();
  std::printf("floor: %ld areas, %ld records, %ld files found\n", counts.areas, counts.records,
              counts.found);
  return 0;
}
