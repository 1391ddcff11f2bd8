// The floor of a maintenance run: only the work no implementation can avoid,
// in plain POSIX calls. Each database is read whole, its record region written
// back once when sorting, every record's file tried with one openat (and
// fstat), each found record written back, and a report of the same shape.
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
#include <vector>

#include "boarddata/board_records.h"

namespace {

using kordelan::FileRecord;
using kordelan::kFileRecordSize;

constexpr int kDataDirectoryLine = 18;
constexpr size_t kBaseNameWidth = 8;
constexpr size_t kExtensionWidth = 4;
constexpr size_t kReportBufferSize = 64 << 10;
constexpr size_t kRuleWidth = 78;
constexpr char kDoubleRule = '\xCD';
constexpr char kSingleRule = '\xC4';
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int32_t kLargestFileSize = INT32_MAX;

struct Mode {
  bool sort = true;
  bool sizes = true;
  bool by_description = false;
  bool reverse = false;
  std::string report;  // empty: no report
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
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

void PWriteAll(int fd, const unsigned char* bytes, size_t count, off_t offset) {
  while (count > 0) {
    ssize_t n = ::pwrite(fd, bytes, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("pwrite");
    bytes += n;
    offset += n;
    count -= static_cast<size_t>(n);
  }
}

std::string ReadWhole(int fd, const char* what) {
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

// The name a record's file is opened by: its first 8 bytes and its last 4,
// each without trailing blanks, as stored (no case folding).
std::string LookupName(const FileRecord& r) {
  std::string_view name = Field(&r[kordelan::kFileNameOffset], kordelan::kFileNameWidth);
  std::string result(TrimRight(name.substr(0, std::min(name.size(), kBaseNameWidth))));
  size_t tail = std::min(name.size(), kExtensionWidth);
  result += TrimRight(name.substr(name.size() - tail));
  return result;
}

// Buffered report output.
class Report {
 public:
  explicit Report(int fd) : fd_(fd) { buffer_.reserve(kReportBufferSize); }
  void Line(std::string_view text) {
    if (buffer_.size() + text.size() + 2 > kReportBufferSize) Flush();
    buffer_.append(text);
    buffer_.append("\r\n");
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
  for (const Title& title : kTitles)
    line.replace(title.column - 1, std::strlen(title.text), title.text);
  return line;
}

void ReportArea(Report& report, std::string_view title, const std::vector<FileRecord>& records) {
  report.Line(std::string(kRuleWidth, kDoubleRule));
  char line[256];
  std::snprintf(line, sizeof line, "%-45.*sFiles: %3zu", static_cast<int>(title.size()),
                title.data(), records.size());
  report.Line(line);
  report.Line(std::string(kRuleWidth, kSingleRule));
  report.Line(ColumnTitles());
  report.Line(std::string(kRuleWidth, kSingleRule));
  for (const FileRecord& r : records) {
    std::string_view name = Field(&r[kordelan::kFileNameOffset], kordelan::kFileNameWidth);
    std::string_view date = Field(&r[kordelan::kUploadDateOffset], kordelan::kUploadDateWidth);
    std::string_view uploader = Field(&r[kordelan::kUploaderOffset], kordelan::kUploaderWidth);
    std::snprintf(line, sizeof line, "%-13.*s%8d%10.*s%5d %.*s", static_cast<int>(name.size()),
                  name.data(), kordelan::FileSize(r), static_cast<int>(date.size()), date.data(),
                  kordelan::TimesDownloaded(r), static_cast<int>(uploader.size()), uploader.data());
    report.Line(line);
  }
}

// The records in sorted order: by name or description, bytes unsigned.
std::vector<FileRecord> Sorted(const std::vector<FileRecord>& records, const Mode& mode) {
  size_t offset = mode.by_description ? kordelan::kDescriptionOffset : kordelan::kFileNameOffset;
  size_t width = mode.by_description ? kordelan::kDescriptionWidth : kordelan::kFileNameWidth;
  std::vector<std::string_view> keys;
  keys.reserve(records.size());
  for (const FileRecord& r : records) keys.push_back(Field(&r[offset], width));
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return mode.reverse ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  std::vector<FileRecord> sorted;
  sorted.reserve(records.size());
  for (size_t i : order) sorted.push_back(records[i]);
  return sorted;
}

struct Counts {
  long areas = 0;
  long records = 0;
  long found = 0;
};

void ProcessArea(int board_fd, const std::string& data_directory, const kordelan::AreaRecord& area,
                 const Mode& mode, Report* report, Counts* counts) {
  std::string_view dir_name = Field(&area[kordelan::kDirNameOffset], kordelan::kDirNameWidth);
  std::string path = data_directory + std::string(dir_name) + ".DIR";
  int fd = ::openat(board_fd, path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail(path);
  std::string bytes = ReadWhole(fd, path.c_str());
  size_t n = bytes.size() / kFileRecordSize;
  n = n > 0 ? n - 1 : 0;
  std::vector<FileRecord> records(n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(records[i].data(), bytes.data() + (i + 1) * kFileRecordSize, kFileRecordSize);
  }
  if (mode.sort && n > 0) {
    records = Sorted(records, mode);
    std::string region(n * kFileRecordSize, '\0');
    for (size_t i = 0; i < n; ++i)
      std::memcpy(region.data() + i * kFileRecordSize, records[i].data(), kFileRecordSize);
    PWriteAll(fd, reinterpret_cast<const unsigned char*>(region.data()), region.size(),
              kFileRecordSize);
  }
  if (mode.sizes) {
    for (size_t i = 0; i < n; ++i) {
      std::string name = LookupName(records[i]);
      int file = ::openat(board_fd, name.c_str(), kOpenFlags);
      if (file < 0) continue;
      struct stat info;
      int result = ::fstat(file, &info);
      ::close(file);
      if (result != 0) continue;
      kordelan::SetFileSize(records[i],
                            static_cast<int32_t>(std::min<off_t>(info.st_size, kLargestFileSize)));
      PWriteAll(fd, records[i].data(), kFileRecordSize,
                static_cast<off_t>((i + 1) * kFileRecordSize));
      ++counts->found;
    }
  }
  ::close(fd);
  if (report != nullptr) {
    ReportArea(*report, Field(&area[kordelan::kTitleOffset], kordelan::kTitleWidth), records);
  }
  ++counts->areas;
  counts->records += static_cast<long>(n);
}

// The data directory from line 18 of CHAIN.TXT, with host separators.
std::string DataDirectory(int board_fd) {
  int fd = ::openat(board_fd, "CHAIN.TXT", O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("CHAIN.TXT");
  std::string text = ReadWhole(fd, "CHAIN.TXT");
  ::close(fd);
  size_t start = 0;
  for (int line = 1; line < kDataDirectoryLine && start != std::string::npos; ++line) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) Fail("CHAIN.TXT has too few lines");
  std::string line = text.substr(start, text.find_first_of("\r\n", start) - start);
  std::replace(line.begin(), line.end(), '\\', '/');
  return line;
}

Mode TakeMode(int argc, char** argv) {
  std::string command;
  for (int i = 2; i < argc; ++i) command += std::string(argv[i]) + " ";
  for (char& c : command) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  Mode mode;
  mode.sort = command.find("/NOSORT") == std::string::npos;
  mode.sizes = command.find("/NOSIZE") == std::string::npos;
  mode.by_description = command.find("/M=D") != std::string::npos;
  mode.reverse = command.find("/B") != std::string::npos;
  size_t report = command.find("/R=");
  if (report != std::string::npos) {
    size_t start = report + 3;
    mode.report = command.substr(start, command.find_first_of(" /\t", start) - start);
  }
  return mode;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor BOARD [/NOSORT] [/NOSIZE] [/M=D] [/B] [/R=FILE]\n");
    return 2;
  }
  Mode mode = TakeMode(argc, argv);
  int board_fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board_fd < 0) Fail(argv[1]);
  std::string data_directory = DataDirectory(board_fd);
  int list_fd = ::openat(board_fd, (data_directory + "DIRS.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  if (list_fd < 0) Fail("DIRS.DAT");
  std::string list = ReadWhole(list_fd, "DIRS.DAT");
  ::close(list_fd);

  int report_fd = -1;
  if (!mode.report.empty()) {
    report_fd =
        ::openat(board_fd, mode.report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (report_fd < 0) Fail(mode.report);
  }
  Report report(report_fd);
  Counts counts;
  for (size_t at = 0; at + kordelan::kAreaRecordSize <= list.size();
       at += kordelan::kAreaRecordSize) {
    kordelan::AreaRecord area;
    std::memcpy(area.data(), list.data() + at, area.size());
    ProcessArea(board_fd, data_directory, area, mode, report_fd >= 0 ? &report : nullptr, &counts);
  }
  if (report_fd >= 0) {
    report.Flush();
    if (::close(report_fd) != 0) Fail("report close");
  }
  ::close(board_fd);
  std::printf("floor: %ld areas, %ld records, %ld files found\n", counts.areas, counts.records,
              counts.found);
  return 0;
}
