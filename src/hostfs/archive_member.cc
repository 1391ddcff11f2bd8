// Finding and reading one member of an uploaded archive with libarchive. The
// archive is read through callbacks of our own (pread from offset 0, seeks
// and skips by arithmetic), so that a sparse member is skipped without
// reading it and a failing host read is told apart from a damaged archive.
#include "hostfs/archive_member.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "hostfs/host.h"
#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr size_t kReadBlockSize = 64 * 1024;  // bytes handed to libarchive per read
constexpr std::string_view kCurrentDirectoryPrefix = "./";
constexpr char kReadFailedText[] = "the archive could not be read";
constexpr char kMemberCutShortText[] = "the member ends before its size";
// The error libarchive gives when no format takes a file (its
// ARCHIVE_ERRNO_FILE_FORMAT on Linux).
constexpr int kUnrecognisedFormatError = EILSEQ;

// The archive's bytes as libarchive asks for them: a position of our own in
// a file of a known length.
struct Source {
  Host* host = nullptr;
  int fd = -1;
  int64_t length = 0;
  int64_t position = 0;
  int host_error = 0;  // the errno of the first refused read
  std::vector<char> block = std::vector<char>(kReadBlockSize);
};

la_ssize_t ReadBlock(struct archive* a, void* data, const void** buffer) {
  Source& source = *static_cast<Source*>(data);
  const ssize_t got = RetryInterrupted([&] {
    return source.host->PRead(source.fd, source.block.data(), source.block.size(), source.position);
  });
  if (got < 0) {
    source.host_error = static_cast<int>(-got);
    archive_set_error(a, source.host_error, kReadFailedText);
    return ARCHIVE_FATAL;
  }
  source.position += got;
  *buffer = source.block.data();
  return got;
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(data);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? source.position
                                            : source.length;
  if (offset < -base || (offset > 0 && base > INT64_MAX - offset)) return ARCHIVE_FATAL;
  source.position = base + offset;
  return source.position;
}

// Skips no further than the end of the file: the rest of a skip beyond it is
// left to reads, which then find the archive cut short.
la_int64_t SkipAhead(struct archive*, void* data, la_int64_t request) {
  Source& source = *static_cast<Source*>(data);
  const int64_t room = source.length > source.position ? source.length - source.position : 0;
  const int64_t skipped = request < room ? request : room;
  source.position += skipped > 0 ? skipped : 0;
  return skipped > 0 ? skipped : 0;
}

// Owns the archive reader.
class Reader {
 public:
  Reader() : archive_(archive_read_new()) {}
  ~Reader() {
    if (archive_ != nullptr) archive_read_free(archive_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  struct archive* get() const {
    return archive_;
  }

 private:
  struct archive* archive_;
};

using Registration = int (*)(struct archive*);

// The formats: all that libarchive reads but mtree, whose entries read their
// bytes from the host files they name, and raw, which takes any file as one
// member. "empty" recognises an empty file, which is no archive.
constexpr Registration kFormats[] = {
    archive_read_support_format_7zip,  archive_read_support_format_ar,
    archive_read_support_format_cab,   archive_read_support_format_cpio,
    archive_read_support_format_empty, archive_read_support_format_iso9660,
    archive_read_support_format_lha,   archive_read_support_format_rar,
    archive_read_support_format_rar5,  archive_read_support_format_tar,
    archive_read_support_format_warc,  archive_read_support_format_xar,
    archive_read_support_format_zip,
};

constexpr Registration kFilters[] = {
    archive_read_support_filter_bzip2, archive_read_support_filter_compress,
    archive_read_support_filter_grzip, archive_read_support_filter_gzip,
    archive_read_support_filter_lrzip, archive_read_support_filter_lz4,
    archive_read_support_filter_lzip,  archive_read_support_filter_lzma,
    archive_read_support_filter_lzop,  archive_read_support_filter_rpm,
    archive_read_support_filter_uu,    archive_read_support_filter_xz,
    archive_read_support_filter_zstd,
};

// The filters this libarchive runs itself. A filter it would hand to an
// external program registers with a warning; it is left out, so that no
// upload ever starts a program.
const std::vector<Registration>& BuiltInFilters() {
  static const std::vector<Registration> built_in = [] {
    std::vector<Registration> kept;
    for (Registration filter : kFilters) {
      Reader probe;
      if (probe.get() != nullptr && filter(probe.get()) == ARCHIVE_OK) kept.push_back(filter);
    }
    return kept;
  }();
  return built_in;
}

bool Register(struct archive* a) {
  for (Registration format : kFormats) {
    if (format(a) != ARCHIVE_OK) return false;
  }
  for (Registration filter : BuiltInFilters()) {
    if (filter(a) != ARCHIVE_OK) return false;
  }
  return true;
}

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t at = 0; at < a.size(); ++at) {
    if (FoldCase(a[at]) != FoldCase(b[at])) return false;
  }
  return true;
}

// The entry's name as stored, or empty when the archive gives none.
std::string EntryName(struct archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (name == nullptr) name = archive_entry_pathname_utf8(entry);
  return name != nullptr ? name : "";
}

// Which of `names` a top-level regular member has; none for any other entry.
// A name under "./" is still at the top level; one in a subdirectory holds a
// separator, which none of `names` does.
std::optional<size_t> ChoiceOf(struct archive_entry* entry, const std::string& stored,
                               const std::vector<std::string>& names) {
  if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
    return std::nullopt;
  }
  std::string_view name = stored;
  while (name.substr(0, kCurrentDirectoryPrefix.size()) == kCurrentDirectoryPrefix) {
    name.remove_prefix(kCurrentDirectoryPrefix.size());
  }
  for (size_t choice = 0; choice < names.size(); ++choice) {
    if (SameNameIgnoringCase(name, names[choice])) return choice;
  }
  return std::nullopt;
}

std::string ErrorText(struct archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "";
}

// The outcome of a failed read: the host's refusal, an encrypted listing, or
// damage.
ArchiveMember FailedRead(struct archive* a, const Source& source, MemberOutcome otherwise) {
  ArchiveMember member;
  member.detail = ErrorText(a);
  if (source.host_error != 0) {
    member.outcome = MemberOutcome::ReadFailed;
    member.host_error = source.host_error;
  } else if (archive_format(a) != 0 && archive_read_has_encrypted_entries(a) > 0) {
    // Asked only once a format has taken the archive: libarchive cannot
    // answer it before.
    member.outcome = MemberOutcome::Encrypted;
  } else {
    member.outcome = otherwise;
  }
  return member;
}

// Reads the data of the current entry, which has choice `choice`, unless it is
// encrypted or larger than `limit`.
ArchiveMember TakeMember(struct archive* a, struct archive_entry* entry, std::string name,
                         size_t choice, size_t limit, const Source& source) {
  ArchiveMember member;
  member.choice = choice;
  member.name = std::move(name);
  if (archive_entry_is_encrypted(entry)) {
    member.outcome = MemberOutcome::Encrypted;
    return member;
  }
  const bool size_known = archive_entry_size_is_set(entry) != 0;
  const int64_t size = archive_entry_size(entry);
  if (size_known && (size < 0 || static_cast<uint64_t>(size) > limit)) {
    member.outcome = MemberOutcome::TooLarge;
    return member;
  }
  // Read a block at a time, so that a member without a size stops being read
  // one block past the limit.
  std::vector<char> block(kReadBlockSize);
  std::string bytes;
  for (;;) {
    la_ssize_t got = archive_read_data(a, block.data(), block.size());
    if (got < 0) {
      ArchiveMember failed = FailedRead(a, source, MemberOutcome::Damaged);
      failed.choice = choice;
      failed.name = std::move(member.name);
      return failed;
    }
    if (got == 0) break;
    if (static_cast<size_t>(got) > limit - bytes.size()) {
      member.outcome = MemberOutcome::TooLarge;
      return member;
    }
    bytes.append(block.data(), static_cast<size_t>(got));
  }
  const size_t total = bytes.size();
  if (size_known && total != static_cast<uint64_t>(size)) {
    member.outcome = MemberOutcome::Damaged;
    member.detail = kMemberCutShortText;
    return member;
  }
  member.outcome = MemberOutcome::Found;
  member.bytes = std::move(bytes);
  return member;
}

// Walks the archive's entries for the most preferred of `names`.
ArchiveMember FindMember(struct archive* a, const Source& source,
                         const std::vector<std::string>& names, size_t limit) {
  ArchiveMember best;
  size_t best_choice = names.size();
  for (bool first = true;; first = false) {
    struct archive_entry* entry = nullptr;
    const int read = archive_read_next_header(a, &entry);
    if (read == ARCHIVE_EOF) {
      if (first && archive_format(a) == ARCHIVE_FORMAT_EMPTY) {
        best.outcome = MemberOutcome::NotArchive;
      }
      return best;
    }
    if (read < ARCHIVE_WARN) return FailedRead(a, source, MemberOutcome::Damaged);
    std::string name = EntryName(entry);
    std::optional<size_t> choice = ChoiceOf(entry, name, names);
    if (!choice || *choice >= best_choice) continue;
    best = TakeMember(a, entry, std::move(name), *choice, limit, source);
    best_choice = *choice;
    const bool broken =
        best.outcome == MemberOutcome::Damaged || best.outcome == MemberOutcome::ReadFailed;
    if (broken || best_choice == 0) return best;
  }
}

}  // namespace

ArchiveMember ReadArchiveMember(Host& host, int fd, const std::vector<std::string>& names,
                                size_t limit) {
  ArchiveMember member;
  struct stat status;
  if (int failed = RetryInterrupted([&] { return host.FStat(fd, &status); }); failed != 0) {
    member.outcome = MemberOutcome::ReadFailed;
    member.host_error = -failed;
    return member;
  }
  Reader reader;
  struct archive* a = reader.get();
  if (a == nullptr || !Register(a)) {
    member.outcome = MemberOutcome::ReadFailed;
    member.host_error = ENOMEM;
    return member;
  }
  Source source;
  source.host = &host;
  source.fd = fd;
  source.length = status.st_size;
  archive_read_set_read_callback(a, ReadBlock);
  archive_read_set_seek_callback(a, SeekTo);
  archive_read_set_skip_callback(a, SkipAhead);
  archive_read_set_callback_data(a, &source);
  // Opening picks the filters and the format: no format takes a file that is
  // no archive; any other failure there is a compressed stream cut or damaged.
  if (archive_read_open1(a) != ARCHIVE_OK) {
    const bool unrecognised = archive_errno(a) == kUnrecognisedFormatError;
    return FailedRead(a, source, unrecognised ? MemberOutcome::NotArchive : MemberOutcome::Damaged);
  }
  member = FindMember(a, source, names, limit);
  // A refused read that a format passed over still leaves the outcome unknown.
  if (source.host_error != 0 && member.outcome != MemberOutcome::ReadFailed) {
    member = FailedRead(a, source, MemberOutcome::ReadFailed);
  }
  return member;
}

std::string_view MemberOutcomeText(MemberOutcome outcome) {
  switch (outcome) {
    case MemberOutcome::Found: return "found";
    case MemberOutcome::NotThere: return "not there";
    case MemberOutcome::NotArchive: return "not an archive";
    case MemberOutcome::Damaged: return "damaged";
    case MemberOutcome::Encrypted: return "encrypted";
    case MemberOutcome::TooLarge: return "too large";
    case MemberOutcome::ReadFailed: return "read failed";
  }
  return "unknown";
}

}  // namespace kordelan
