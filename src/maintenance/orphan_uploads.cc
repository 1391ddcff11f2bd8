// The files that become records: cheap judgements by name first, then the
// file itself, opened once for its length, its time and its description.
#include "maintenance/orphan_uploads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "boarddata/record_name.h"
#include "boarddata/upload_record.h"
#include "hostfs/dos_names.h"
#include "hostfs/host_transfer.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// The lines' texts of a file that gets no record, each filled in.
constexpr char kNoDosName[] = "'{}' has no DOS 8.3 name: {}";
constexpr char kNotSmallLetters[] = "'{}' is not in small letters; the board looks for '{}'";
constexpr char kStillArriving[] = "'{}' changed in the last {} minutes";
constexpr char kAreaFull[] = "'{}': the area is full at {} records";
constexpr char kUnopened[] = "'{}' could not be read";

// Names a directory holds for the board's own use.
constexpr const char* kNeverUploaded[] = {"FILES.BBS", "FILE_ID.DIZ", "DESC.SDI"};
constexpr int kSecondsPerMinute = 60;

bool HoldsCapital(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Opens the entry `name` of the directory for reading: the descriptor and
// its facts, or -1.
int OpenUpload(RunContext& run, int dir_fd, const std::string& name, struct stat* info) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = RetryInterrupted([&] { return run.host->OpenAt(dir_fd, name.c_str(), kFlags, 0); });
  if (fd < 0) return -1;
  if (RetryInterrupted([&] { return run.host->FStat(fd, info); }) < 0 || !S_ISREG(info->st_mode)) {
    run.host->Close(fd);
    return -1;
  }
  return fd;
}

// Why the file `name` gets no record by its name alone, or "".
std::string NameRefusal(const std::string& name, const UploadRules& rules) {
  const RecordName record_name = AlignedRecordName(name);
  if (record_name.aligned.empty()) return FillIn(kNoDosName, {name, record_name.refusal});
  if (rules.small_letters_only && HoldsCapital(name)) {
    return FillIn(kNotSmallLetters, {name, LowerText(name)});
  }
  return "";
}

// A file that passed the judgements by name and by its time.
struct Candidate {
  std::string name;
  struct stat info;
  FileDescription description;
  bool fd_failed = false;  // it could not be opened as a regular file
};

// The files that pass the judgements by name, the area's room and their
// time, in listing order; the others are entered into `skipped`.
std::vector<Candidate> ChooseCandidates(RunContext& run, int dir_fd, const DirectoryFiles& files,
                                        const std::set<std::string>& named, size_t records,
                                        const UploadRules& rules,
                                        std::vector<SkippedUpload>* skipped) {
  const time_t settled_before =
      rules.now - static_cast<time_t>(rules.settle_minutes) * kSecondsPerMinute;
  std::vector<Candidate> candidates;
  for (const DirectoryFile& file : files.files) {
    const std::string& name = file.name;
    if (IsNeverUploaded(name) || named.count(DosCapitals(name)) != 0) continue;
    if (std::string refusal = NameRefusal(name, rules); !refusal.empty()) {
      skipped->push_back({name, std::move(refusal)});
      continue;
    }
    if (records + candidates.size() >= rules.capacity) {
      skipped->push_back({name, FillIn(kAreaFull, {name, DigitsText(rules.capacity)})});
      continue;
    }
    Candidate candidate;
    candidate.name = name;
    if (RetryInterrupted(
            [&] { return run.host->FStatAt(dir_fd, name.c_str(), &candidate.info, 0); }) < 0 ||
        !S_ISREG(candidate.info.st_mode)) {
      skipped->push_back({name, FillIn(kUnopened, {name})});
      continue;
    }
    if (candidate.info.st_mtime > settled_before) {
      const std::string minutes = std::to_string(rules.settle_minutes);
      skipped->push_back({name, FillIn(kStillArriving, {name, minutes})});
      continue;
    }
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

// Opens and describes one candidate; its facts are taken again from the
// file opened.
void DescribeCandidate(RunContext& run, int dir_fd, const DescribeUpload& describe,
                       Candidate* candidate) {
  const int fd = OpenUpload(run, dir_fd, candidate->name, &candidate->info);
  if (fd < 0) {
    candidate->fd_failed = true;
    return;
  }
  candidate->description = describe(fd, candidate->name);
  run.host->Close(fd);
}

// Describes every candidate, on `threads` threads at once when there are
// that many: each reads its own files, and the results stay in order.
void DescribeCandidates(RunContext& run, int dir_fd, const DescribeUpload& describe, int threads,
                        std::vector<Candidate>* candidates) {
  const size_t workers = std::min<size_t>(std::max(threads, 1), candidates->size());
  if (workers <= 1) {
    for (Candidate& candidate : *candidates) DescribeCandidate(run, dir_fd, describe, &candidate);
    return;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < candidates->size(); i = next++) {
      DescribeCandidate(run, dir_fd, describe, &(*candidates)[i]);
    }
  };
  std::vector<std::thread> pool;
  for (size_t i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace

bool IsNeverUploaded(const std::string& host_name) {
  if (host_name.empty() || host_name[0] == '.') return true;
  const std::string capitals = DosCapitals(host_name);
  return std::any_of(std::begin(kNeverUploaded), std::end(kNeverUploaded),
                     [&](const char* name) { return capitals == name; });
}

UploadChoice ChooseUploads(RunContext& run, int dir_fd, const DirectoryFiles& files,
                           const std::set<std::string>& named, size_t records,
                           const UploadRules& rules, const DescribeUpload& describe) {
  UploadChoice choice;
  std::vector<Candidate> candidates =
      ChooseCandidates(run, dir_fd, files, named, records, rules, &choice.skipped);
  DescribeCandidates(run, dir_fd, describe, rules.threads, &candidates);
  for (Candidate& candidate : candidates) {
    if (candidate.fd_failed) {
      choice.skipped.push_back({candidate.name, FillIn(kUnopened, {candidate.name})});
      continue;
    }
    UploadFields fields;
    fields.record_name = AlignedRecordName(candidate.name).aligned;
    fields.description = candidate.description.description;
    fields.uploader = rules.uploader;
    fields.uploaded = rules.now;
    fields.modified = candidate.info.st_mtime;
    fields.size = static_cast<int32_t>(std::min<off_t>(candidate.info.st_size, INT32_MAX));
    fields.extended = !candidate.description.extended.empty();
    choice.added.push_back({candidate.name, MakeUploadRecord(fields),
                            std::move(candidate.description.extended),
                            std::move(candidate.description.note)});
  }
  return choice;
}

}  // namespace kordelan
