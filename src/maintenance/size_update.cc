// The size update's lookups: every record whose file opens gets the file's
// length. Nothing is raised here: a failure that ends the run is handed
// back, so that the records before it are written first. Also the entry
// names under which a lookup finds a record's file.
#include "maintenance/size_update.h"

#include "hostfs/speed_switches.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hostfs/conditions.h"
#include "hostfs/dos_names.h"
#include "hostfs/opens_ahead.h"
#include "hostfs/stop_signals.h"
#include "maintenance/listing_prefetch.h"
#include "runtime/channel.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr size_t kBaseNameWidth = 8;
constexpr size_t kExtensionWidth = 4;
constexpr int64_t kLargestFileSize = INT32_MAX;
constexpr size_t kOpensAheadWindow = 128;  // descriptors held ahead of the lookups at most

// True iff `name` would reach outside the working directory: it holds a
// separator or starts with a drive.
bool LeavesWorkingDirectory(std::string_view name) {
  for (char c : name) {
    if (c == '\\' || c == '/') return true;
  }
  return name.size() >= 2 && name[1] == ':';
}

// Looks up the file of `record`: no failure with `*length` set, or the
// failure the lookup met (a tolerated one: the file counts as missing). With `left_open`
// the file is not closed: `*left_open` is its descriptor, or -1. With
// `modified`, the file's modification time is taken from the same open.
// `path` is room for the name behind `prefix`, kept from lookup to lookup.
Failure LookUpSize(RunContext& run, const FileRecord& record, const std::string& prefix,
                   std::string* path, int64_t* length, std::optional<time_t>* modified,
                   int* left_open = nullptr, HostNames::AheadOffer* offer = nullptr) {
  std::string_view stored;
  if (!FieldTextView(&record[kFileNameOffset], kFileNameWidth, &stored)) {
    return kIllegalFunctionCall;  // a name without its end is no text
  }
  LookupNamePieces pieces = SizeLookupPieces(stored);
  path->assign(prefix).append(pieces.base).append(pieces.extension);
  std::string_view name = std::string_view(*path).substr(prefix.size());
  if (name.empty()) return kBadFileNameOrNumber;
  if (LeavesWorkingDirectory(name)) return kFileNotFound;  // never looked up: missing
  if (left_open != nullptr) {
    return TakeFileLengthLeavingOpen(run.io, *path, length, left_open, offer, modified);
  }
  return TakeFileLength(run.io, *path, length, modified);
}

// Takes in the closes of the files the lookups left to the threads, in
// record order, as each lookup would have taken its own: a close that
// failed makes its record's file missing (a tolerated condition) or ends
// the run at that record, in place of whatever came after it. Nothing was
// written meanwhile, so the run goes on exactly as if the lookup had met
// the failure itself.
void TakeInCloses(OpensAhead& ahead, const std::vector<size_t>& closed,
                  const std::vector<FileRecord>& records, const std::string& prefix,
                  SizeLookups* lookups) {
  for (size_t index : closed) {
    Failure failure = ClosedFileFailure(ahead.CloseResult(index));
    if (failure) failure.path = prefix + OpenableLookupName(records[index]);
    if (!failure || index >= lookups->sizes.size()) continue;
    const bool with_times = !lookups->modified.empty();
    if (IsTolerated(failure.condition)) {
      lookups->sizes[index] = std::nullopt;
      if (with_times) lookups->modified[index] = std::nullopt;
      continue;
    }
    lookups->sizes.resize(index);
    if (with_times) lookups->modified.resize(index);
    lookups->failure = std::move(failure);
  }
}

}  // namespace

std::vector<std::string> SizeLookupEntries(RunContext& run, const FileRecord& record) {
  std::vector<std::string> entries;
  if (std::memchr(&record[kFileNameOffset], '\0', kFileNameWidth) == nullptr) return entries;
  std::string name = SizeLookupName(FileName(record));
  if (name.empty() || LeavesWorkingDirectory(name)) return entries;
  ExpandedPath path;
  if (run.names.ExpandPath(name, &path) || !path.file) return entries;
  for (std::string_view spelling : HostSpellings(*path.file)) {
    entries.push_back(DosCapitals(spelling));
  }
  return entries;
}

LookupNamePieces SizeLookupPieces(std::string_view file_name) {
  auto trimmed = [](std::string_view part) {
    size_t end = part.find_last_not_of(' ');
    return part.substr(0, end == std::string_view::npos ? 0 : end + 1);
  };
  return {
      trimmed(file_name.substr(0, kBaseNameWidth)),
      trimmed(file_name.substr(file_name.size() - std::min(file_name.size(), kExtensionWidth)))};
}

std::string SizeLookupName(const std::string& file_name) {
  // The same as TrimRight(LeftPart(n, 8)) + TrimRight(RightPart(n, 4)),
  // without the four texts between.
  LookupNamePieces pieces = SizeLookupPieces(file_name);
  std::string lookup_name;
  lookup_name.reserve(pieces.base.size() + pieces.extension.size());
  lookup_name.append(pieces.base).append(pieces.extension);
  return lookup_name;
}

std::optional<HostNames::AheadDirectory> LookupDirectoryOf(RunContext& run,
                                                           const std::vector<FileRecord>& records,
                                                           const std::string& prefix) {
  for (const FileRecord& record : records) {
    std::string name = OpenableLookupName(record);
    if (!name.empty()) return run.names.AheadDirectoryOf(prefix + name);
  }
  return std::nullopt;
}

std::string OpenableLookupName(const FileRecord& record) {
  if (std::memchr(&record[kFileNameOffset], '\0', kFileNameWidth) == nullptr) return "";
  std::string name = SizeLookupName(FileName(record));
  return LeavesWorkingDirectory(name) ? "" : name;
}

namespace {

// With more than one thread, starts finding and opening ahead the file of
// every record, on the run's lookup threads. They only guess, from the
// listing the lookups will use: each lookup still finds its own file, and
// takes an open made ahead only when it is of that very entry.
std::optional<OpensAhead> OpenAhead(RunContext& run, const std::vector<FileRecord>& records,
                                    const std::string& prefix, int threads) {
  if (threads <= 1) return std::nullopt;
  std::optional<HostNames::AheadDirectory> directory = LookupDirectoryOf(run, records, prefix);
  if (!directory) return std::nullopt;
  if (!run.lookup_pool || run.lookup_pool->threads() != threads) {
    run.lookup_pool.reset();
    run.lookup_pool = std::make_unique<OpensAheadPool>(*run.host, threads);
  }
  auto find = [&records, &prefix, directory = *directory](size_t index, EntryToOpen* entry) {
    std::string name = OpenableLookupName(records[index]);
    if (name.empty()) return false;
    return HostNames::GuessEntry(directory, prefix + name, entry);
  };
  return std::optional<OpensAhead>(std::in_place, *run.lookup_pool, records.size(), std::move(find),
                                   kOpensAheadWindow);
}

// True iff `failure` is the host's refusal to open a file that is there, or
// to list the directory that a spelling other than the exact one needs.
bool IsOpenRefusal(const Failure& failure) {
  const std::string_view call = failure.call;
  return (call == "open" || call == "getdents64") &&
         (failure.host_error == EACCES || failure.host_error == EPERM);
}

// True iff `failure` says the file is not there: the name is in no listing,
// or the host said so, not that it could not open what may be there.
bool IsAbsence(const Failure& failure) {
  return failure.host_error == 0 || failure.host_error == ENOENT || failure.host_error == ENOTDIR;
}

// Closes the descriptor of an open made ahead that its lookup did not take.
void CloseUntaken(Host& host, const HostNames::AheadOffer& offer) {
  if (!offer.taken && offer.opened.fd >= 0) host.Close(offer.opened.fd);
}

}  // namespace

SizeLookups LookUpSizes(RunContext& run, const std::vector<FileRecord>& records,
                        const std::string& prefix, int threads, bool past_unreadable,
                        bool past_non_files, bool with_times) {
  SizeLookups lookups;
  lookups.sizes.reserve(records.size());
  if (with_times) lookups.modified.reserve(records.size());
  std::optional<OpensAhead> ahead = OpenAhead(run, records, prefix, threads);
  std::optional<ListingPrefetch> prefetch;
  if (!ahead && IsTrickOn(SpeedTrick::ListingPrefetch)) prefetch.emplace(run, records, prefix);
  std::vector<size_t> closed;  // records whose files the threads close
  std::string path;            // each lookup's name behind the prefix
  for (size_t i = 0; i < records.size(); ++i) {
    if (StopSignal() != 0 && ahead) {
      // A failure met before the signal's record ends the run first.
      TakeInCloses(*ahead, closed, records, prefix, &lookups);
      closed.clear();
      if (lookups.failure) return lookups;
    }
    EndRunIfStopped();  // nothing is written yet
    int64_t length = 0;
    std::optional<time_t> modified;
    std::optional<time_t>* wanted_time = with_times ? &modified : nullptr;
    Failure failure;
    if (ahead) {
      HostNames::AheadOffer offer;
      offer.opened = ahead->Take(i);
      offer.entry = ahead->TakenEntry(i);
      int fd = -1;
      failure = LookUpSize(run, records[i], prefix, &path, &length, wanted_time, &fd, &offer);
      CloseUntaken(*run.host, offer);
      if (!failure && fd >= 0) {
        ahead->CloseLater(i, fd);
        closed.push_back(i);
      }
    } else {
      if (prefetch) prefetch->Before(i);
      failure = LookUpSize(run, records[i], prefix, &path, &length, wanted_time);
    }
    if (failure && past_unreadable && IsOpenRefusal(failure)) {
      lookups.unreadable.push_back(i);
      lookups.sizes.push_back(std::nullopt);
      if (with_times) lookups.modified.push_back(std::nullopt);
      continue;
    }
    if (failure && past_non_files && std::strcmp(failure.reason, kNotRegularFile) == 0) {
      lookups.not_files.push_back(i);
      lookups.sizes.push_back(std::nullopt);
      continue;
    }
    if (failure && !IsTolerated(failure.condition)) {
      lookups.failure = std::move(failure);
      break;
    }
    if (failure) {
      if (!IsAbsence(failure)) lookups.uncertain.push_back(i);
      lookups.sizes.push_back(std::nullopt);
      modified.reset();
    } else {
      lookups.sizes.push_back(static_cast<int32_t>(std::min(length, kLargestFileSize)));
    }
    if (with_times) lookups.modified.push_back(modified);
  }
  if (ahead) TakeInCloses(*ahead, closed, records, prefix, &lookups);
  return lookups;
}

}  // namespace kordelan
