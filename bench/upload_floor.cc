// The floor of a run that adds the files no record names: only the I/O the
// job requires, in plain POSIX calls and libarchive. Per area one listing
// of its directory, its .DIR read whole, each file no record names opened
// once and its FILE_ID.DIZ read, the old records' files sized, the area
// sorted by name and written once through a journal, then the extended
// descriptions added to the area's .ext through the journal. One thread.
//   bench_upload_floor BOARD [/NOSIZE] [--whole]
// With --whole an archive is read whole into memory by one read and
// libarchive reads it there, not from the descriptor.
#include <archive.h>
#include <archive_entry.h>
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
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/record_name.h"
#include "boarddata/upload_record.h"
#include "maintenance/orphan_uploads.h"

namespace {

using kordelan::FileRecord;
using kordelan::kFileRecordSize;

constexpr int kDataDirectoryLine = 18;
constexpr char kChainFile[] = "CHAIN.TXT";
constexpr char kAreaListFile[] = "DIRS.DAT";
constexpr char kDatabaseExtension[] = ".DIR";
constexpr char kExtendedExtension[] = ".ext";  // after the area's name as DIRS.DAT spells it
constexpr size_t kExtendedNameWidth = 13;      // an entry's aligned name, NUL padded
constexpr size_t kLongestExtendedText = 9999;  // the board drops a longer entry
constexpr char kJournalFile[] = "FLOOR.JNL";
constexpr char kJournalMagic[] = "FLOORJNL";  // an entry's first bytes; zeros retire it
constexpr size_t kJournalMagicWidth = sizeof kJournalMagic - 1;
constexpr char kNoSizeOption[] = "/NOSIZE";
constexpr char kWholeOption[] = "--WHOLE";
constexpr off_t kMostWholeRead = 1 << 20;  // a longer archive is read from its descriptor
constexpr size_t kBaseNameWidth = 8;
constexpr size_t kExtensionWidth = 4;
constexpr int kLookupOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
constexpr int kUploadOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int64_t kLargestFileSize = INT32_MAX;
constexpr size_t kArchiveBlock = 64 << 10;
constexpr size_t kMostDescriptionBytes = 64 << 10;  // of a FILE_ID.DIZ
constexpr char kDizName[] = "FILE_ID.DIZ";
constexpr char kSdiName[] = "DESC.SDI";
const char* const kNeverUploaded[] = {"FILES.BBS", "FILE_ID.DIZ", "DESC.SDI"};
// In a DIZ's description line, the code page's shades, box-drawing and
// block bytes are blanks; a line without a letter is passed over.
constexpr unsigned char kFirstBoxByte = 0xB0;
constexpr unsigned char kLastBoxByte = 0xDF;
constexpr unsigned char kFirstLetterByte = 0x41;
constexpr unsigned char kLastLetterByte = 0x7A;
constexpr char kFormFeed = '\x0C';
constexpr char kEndOfFile = '\x1A';
// A DIZ is text when at most one byte in this many is a control byte
// other than these.
constexpr size_t kStrayControlShareOf = 10;
constexpr char kTextControls[] = "\t\r\n\x0C\x1A\x1B";

// A directory's entries by their name in capitals, each mapped to the
// entry's own name, and the entries in the order the directory gave them.
struct Listing {
  std::unordered_map<std::string, std::string> by_capitals;
  std::vector<std::string> names;
};

struct Counts {
  long areas = 0;
  long records = 0;
  long found = 0;
  long added = 0;
  long described = 0;
  long extended_files = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_upload_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void PWriteAll(int fd, const char* bytes, size_t count, off_t offset, const char* what) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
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
    listing.by_capitals.emplace(std::move(folded), name);
    listing.names.push_back(std::move(name));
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `text` without the blanks and TABs at either end.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The name a record's file is looked up by, in capitals: the first 8 bytes
// of its stored name and the last 4, each without trailing blanks.
std::string LookupName(const unsigned char* record) {
  std::string_view stored = Field(record + kordelan::kFileNameOffset, kordelan::kFileNameWidth);
  std::string name(TrimRight(stored.substr(0, std::min(stored.size(), kBaseNameWidth))));
  size_t tail = std::min(stored.size(), kExtensionWidth);
  name.append(TrimRight(stored.substr(stored.size() - tail)));
  FoldToCapitals(name);
  return name;
}

bool IsNeverUploaded(const std::string& name) {
  if (name.empty() || name[0] == '.') return true;
  std::string capitals = name;
  FoldToCapitals(capitals);
  return std::any_of(std::begin(kNeverUploaded), std::end(kNeverUploaded),
                     [&](const char* never) { return capitals == never; });
}

// A member's name in capitals; a member in a folder keeps its path, so
// that only a top-level member matches a name.
std::string MemberName(const char* path) {
  std::string name = path == nullptr ? "" : path;
  FoldToCapitals(name);
  return name;
}

std::string ReadMember(struct archive* reader) {
  std::string text(kMostDescriptionBytes, '\0');
  size_t have = 0;
  while (have < text.size()) {
    la_ssize_t n = archive_read_data(reader, text.data() + have, text.size() - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  text.resize(have);
  return text;
}

// The archive open on `fd`, of `length` bytes, read whole; "" when a
// read fails.
std::string ReadArchiveWhole(int fd, off_t length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

// The FILE_ID.DIZ (else the DESC.SDI) of the archive open on `fd`, of
// `length` bytes, read by libarchive with every format and filter it
// knows: from the descriptor, or with `whole` from the archive read whole;
// "" when the file holds neither, the member is larger than 64 KiB, or the
// file is no archive it reads.
std::string ReadDescriptionMember(int fd, off_t length, bool whole) {
  struct archive* reader = archive_read_new();
  if (reader == nullptr) Fail("archive_read_new");
  archive_read_support_filter_all(reader);
  archive_read_support_format_all(reader);
  std::string found;
  std::string bytes;
  const bool in_memory = whole && length <= kMostWholeRead;
  if (in_memory) bytes = ReadArchiveWhole(fd, length);
  const int opened = in_memory ? archive_read_open_memory(reader, bytes.data(), bytes.size())
                               : archive_read_open_fd(reader, fd, kArchiveBlock);
  if (opened == ARCHIVE_OK) {
    struct archive_entry* entry = nullptr;
    bool have_sdi = false;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
      const std::string name = MemberName(archive_entry_pathname(entry));
      const bool too_large =
          archive_entry_size_is_set(entry) &&
          archive_entry_size(entry) > static_cast<la_int64_t>(kMostDescriptionBytes);
      if (name == kDizName) {
        found = too_large ? "" : ReadMember(reader);
        break;
      }
      if (name == kSdiName && !have_sdi && !too_large) {
        found = ReadMember(reader);
        have_sdi = true;
      }
    }
  }
  archive_read_free(reader);
  return found;
}

bool HoldsLetter(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= kFirstLetterByte && u <= kLastLetterByte;
  });
}

// True iff `bytes` is text: no NUL, and at most one byte in ten a control
// byte other than TAB, CR, LF, FF, Ctrl-Z and ESC.
bool IsText(std::string_view bytes) {
  size_t stray = 0;
  for (char c : bytes) {
    if (c == '\0') return false;
    if (static_cast<unsigned char>(c) < ' ' && std::strchr(kTextControls, c) == nullptr) ++stray;
  }
  return stray * kStrayControlShareOf <= bytes.size();
}

// The lines of `text` without their ends: CR LF, LF and CR each end one;
// an end at the very end starts none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n' && (start == end || text[start - 1] == '\r')) {
      ++start;
    }
  }
  return lines;
}

// `extended` with `line` and its LF when they fit within the board's
// limit; a first line that does not fit is cut to fill it. False once full.
bool AddExtendedLine(std::string* extended, std::string_view line) {
  if (extended->size() + line.size() + 1 <= kLongestExtendedText) {
    extended->append(line);
    extended->push_back('\n');
    return true;
  }
  if (extended->empty()) {
    extended->append(line.substr(0, kLongestExtendedText - 1));
    extended->push_back('\n');
  }
  return false;
}

// A DIZ's description and extended text: its first line that is not
// blank, box bytes blanked (or, when that holds no letter, the first later
// line that does, as it is), trimmed and cut to 55; the lines after it,
// each ended by LF. None for a DIZ that is no text.
kordelan::FileDescription DescribeFromDiz(const std::string& diz) {
  kordelan::FileDescription description;
  if (!IsText(diz)) return description;
  const std::vector<std::string_view> lines = SplitLines(diz);
  size_t at = 0;
  while (at < lines.size() && TrimBlanks(lines[at]).empty()) ++at;
  if (at == lines.size()) return description;
  std::string first(lines[at]);
  for (char& c : first) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= kFirstBoxByte && u <= kLastBoxByte) c = ' ';
  }
  size_t used = at;
  if (!HoldsLetter(first)) {
    for (size_t next = at + 1; next < lines.size(); ++next) {
      if (HoldsLetter(lines[next])) {
        first = std::string(lines[next]);
        used = next;
        break;
      }
    }
  }
  description.description = std::string(TrimBlanks(first).substr(0, kordelan::kDescriptionLength));
  for (size_t i = used + 1; i < lines.size(); ++i) {
    std::string line(lines[i]);
    std::replace(line.begin(), line.end(), kFormFeed, ' ');
    std::replace(line.begin(), line.end(), kEndOfFile, ' ');
    if (!AddExtendedLine(&description.extended, line)) break;
  }
  return description;
}

// The .ext entry of the record named `record_name` (aligned, "NAME    .EXT"):
// the name NUL padded, the text's length (16-bit little-endian), the text.
std::string ExtendedEntry(const std::string& record_name, const std::string& text) {
  std::string entry(kExtendedNameWidth + 2, '\0');
  std::memcpy(entry.data(), record_name.data(),
              std::min(record_name.size(), kExtendedNameWidth - 1));
  kordelan::WriteInt16(reinterpret_cast<unsigned char*>(entry.data() + kExtendedNameWidth),
                       static_cast<int16_t>(text.size()));
  return entry + text;
}

// A file's new bytes reach the journal and the medium, then the file and
// the medium; then the entry is retired in place (its magic zeroed), with
// no flush of its own: the next entry's flush carries it.
void WriteThroughJournal(int journal_fd, int target_fd, const std::string& bytes,
                         const std::string& what) {
  std::string entry = kJournalMagic;
  entry += bytes;
  PWriteAll(journal_fd, entry.data(), entry.size(), 0, "journal write");
  if (::fdatasync(journal_fd) != 0) Fail("journal fdatasync");
  PWriteAll(target_fd, bytes.data(), bytes.size(), 0, what.c_str());
  if (::fdatasync(target_fd) != 0) Fail(what);
  const char retired[kJournalMagicWidth] = {};
  PWriteAll(journal_fd, retired, sizeof retired, 0, "journal retire");
}

class UploadFloor {
 public:
  UploadFloor(int board_fd, bool size_records, bool whole, const std::string& data_directory)
      : board_fd_(board_fd),
        size_records_(size_records),
        whole_(whole),
        data_directory_(data_directory) {}

  void Start() {
    now_ = std::time(nullptr);
    const std::string journal = data_directory_ + kJournalFile;
    journal_fd_ =
        ::openat(board_fd_, journal.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (journal_fd_ < 0) Fail(journal);
  }

  void ProcessArea(const kordelan::AreaRecord& area) {
    const std::string_view dir_name =
        Field(&area[kordelan::kDirNameOffset], kordelan::kDirNameWidth);
    const std::string path = data_directory_ + std::string(dir_name) + kDatabaseExtension;
    int fd = ::openat(board_fd_, path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Fail(path);
    std::string bytes = ReadWhole(fd, path);
    if (bytes.size() < kFileRecordSize) Fail(path + " has no header");
    const size_t count = bytes.size() / kFileRecordSize - 1;
    std::vector<FileRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(records[i].data(), bytes.data() + (i + 1) * kFileRecordSize, kFileRecordSize);
    }
    FileRecord header;
    std::memcpy(header.data(), bytes.data(), kFileRecordSize);

    int area_fd = OpenAreaDirectory(area);
    std::string extended;  // the entries the area's .ext gains
    if (area_fd >= 0) {
      const Listing listing = ReadListing(area_fd, path);
      std::vector<FileRecord> added = AddedRecords(area_fd, listing, records, &extended);
      if (size_records_) counts_.found += UpdateSizes(area_fd, listing, records);
      ::close(area_fd);
      counts_.added += static_cast<long>(added.size());
      // Each added record goes first, so the last added leads.
      records.insert(records.begin(), added.rbegin(), added.rend());
    }
    std::sort(records.begin(), records.end(), [](const FileRecord& a, const FileRecord& b) {
      return Field(&a[kordelan::kFileNameOffset], kordelan::kFileNameWidth) <
             Field(&b[kordelan::kFileNameOffset], kordelan::kFileNameWidth);
    });
    header = kordelan::CountedDatabaseHeader(header, static_cast<int>(records.size()),
                                             records.size() > count ? now_ : 0);
    std::string database(reinterpret_cast<const char*>(header.data()), kFileRecordSize);
    for (const FileRecord& record : records) {
      database.append(reinterpret_cast<const char*>(record.data()), kFileRecordSize);
    }
    WriteThroughJournal(journal_fd_, fd, database, path);
    ::close(fd);
    if (!extended.empty()) {
      AddExtendedEntries(data_directory_ + std::string(dir_name) + kExtendedExtension, extended);
    }
    ++counts_.areas;
    counts_.records += static_cast<long>(records.size());
  }

  void Finish() {
    ::close(journal_fd_);
    ::unlinkat(board_fd_, (data_directory_ + kJournalFile).c_str(), 0);
  }

  const Counts& counts() const { return counts_; }

 private:
  // The area's own directory (a host path relative to the board), or -1
  // for an area without one.
  int OpenAreaDirectory(const kordelan::AreaRecord& area) {
    const unsigned char* field = &area[kordelan::kAreaPathOffset];
    if (std::memchr(field, 0, kordelan::kAreaPathWidth) == nullptr) return -1;
    const std::string path(Field(field, kordelan::kAreaPathWidth));
    if (path.empty()) return -1;
    if (path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':')) {
      errno = EINVAL;
      Fail("DOS area path " + path);
    }
    return ::openat(board_fd_, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }

  // Adds `entries` to the end of the .ext file `path` (made when missing),
  // the whole file written anew through the journal after its .DIR.
  void AddExtendedEntries(const std::string& path, const std::string& entries) {
    int fd = ::openat(board_fd_, path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) Fail(path);
    std::string bytes = ReadWhole(fd, path);
    bytes += entries;
    WriteThroughJournal(journal_fd_, fd, bytes, path);
    ::close(fd);
    ++counts_.extended_files;
  }

  // The records of the listed files that no record names, whose names have
  // an 8.3 form and that have settled, as many as the area has room for,
  // taken in byte order of their names: each opened once for its length,
  // its time and its description. Their .ext entries go to `*extended`.
  std::vector<FileRecord> AddedRecords(int dir_fd, const Listing& listing,
                                       const std::vector<FileRecord>& records,
                                       std::string* extended) {
    std::unordered_set<std::string> named;
    named.reserve(records.size());
    for (const FileRecord& record : records) named.insert(LookupName(record.data()));
    std::vector<const std::string*> names;
    names.reserve(listing.names.size());
    for (const std::string& name : listing.names) names.push_back(&name);
    std::sort(names.begin(), names.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    std::vector<FileRecord> added;
    std::string capitals;
    for (const std::string* listed : names) {
      const std::string& name = *listed;
      capitals = name;
      FoldToCapitals(capitals);
      if (IsNeverUploaded(name) || named.count(capitals) != 0) continue;
      kordelan::UploadFields fields;
      fields.record_name = kordelan::AlignedRecordName(name).aligned;
      if (fields.record_name.empty()) continue;
      if (records.size() + added.size() >= kordelan::kMostAreaRecords) break;
      int fd = ::openat(dir_fd, name.c_str(), kUploadOpenFlags);
      if (fd < 0) continue;
      struct stat info;
      if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_mtime > now_ ||
          info.st_ctime > now_) {
        ::close(fd);
        continue;
      }
      const std::string diz = ReadDescriptionMember(fd, info.st_size, whole_);
      ::close(fd);
      kordelan::FileDescription description = DescribeFromDiz(diz);
      if (!diz.empty()) ++counts_.described;
      fields.description = description.description;
      fields.uploader = kordelan::kDefaultUploader;
      fields.uploaded = now_;
      fields.modified = info.st_mtime;
      fields.size = static_cast<int32_t>(std::min<int64_t>(info.st_size, kLargestFileSize));
      fields.extended = !description.extended.empty();
      if (fields.extended) *extended += ExtendedEntry(fields.record_name, description.extended);
      added.push_back(kordelan::MakeUploadRecord(fields));
    }
    return added;
  }

  // Puts the length of each record's listed file into the record: one
  // open, fstat and close per listed name. Returns how many were found.
  static long UpdateSizes(int dir_fd, const Listing& listing, std::vector<FileRecord>& records) {
    long found = 0;
    for (FileRecord& record : records) {
      auto entry = listing.by_capitals.find(LookupName(record.data()));
      if (entry == listing.by_capitals.end()) continue;
      int fd = ::openat(dir_fd, entry->second.c_str(), kLookupOpenFlags);
      if (fd < 0) continue;
      struct stat info;
      int result = ::fstat(fd, &info);
      ::close(fd);
      if (result != 0) continue;
      kordelan::SetFileSize(
          record, static_cast<int32_t>(std::min<int64_t>(info.st_size, kLargestFileSize)));
      ++found;
    }
    return found;
  }

  int board_fd_;
  bool size_records_;
  bool whole_;
  std::string data_directory_;
  int journal_fd_ = -1;
  time_t now_ = 0;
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
  std::fprintf(stderr, "usage: bench_upload_floor BOARD [%s] [--whole]\n", kNoSizeOption);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  bool size_records = true;
  bool whole = false;
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    FoldToCapitals(option);
    if (option == kNoSizeOption) {
      size_records = false;
    } else if (option == kWholeOption) {
      whole = true;
    } else {
      Usage();
    }
  }
  int board_fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board_fd < 0) Fail(argv[1]);
  const std::string data_directory = DataDirectory(board_fd);
  const std::string list = ReadWholeFile(board_fd, data_directory + kAreaListFile);

  UploadFloor floor(board_fd, size_records, whole, data_directory);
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
  std::printf(
      "upload floor: %ld areas, %ld records, %ld added (%ld with a description file), "
      "%ld sized, %ld .ext files written\n",
      counts.areas, counts.records, counts.added, counts.described, counts.found,
      counts.extended_files);
  return 0;
}
