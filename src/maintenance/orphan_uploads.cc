// The files that become records: cheap judgements by name first, then the
// file itself, opened once for its length, its time and its description.
#include "maintenance/orphan_uploads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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

// What OpenUpload returns for an entry that is no regular file, or is gone.
constexpr int kNoFile = -2;

// Opens the entry `name` of the directory for reading: the descriptor and
// its facts, kNoFile for no regular file, or -1 for one that could not be
// opened.
int OpenUpload(RunContext& run, int dir_fd, const std::string& name, struct stat* info) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = RetryInterrupted([&] { return run.host->OpenAt(dir_fd, name.c_str(), kFlags, 0); });
  if (fd == -ENOENT || fd == -ELOOP) return kNoFile;
  if (fd < 0) return -1;
  const int result = RetryInterrupted([&] { return run.host->FStat(fd, info); });
  if (result < 0 || !S_ISREG(info->st_mode)) {
    run.host->Close(fd);
    return result < 0 ? -1 : kNoFile;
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

// A file no record names, and what became of it.
struct Candidate {
  std::string name;
  std::string refusal;      // why it gets no record, once that is known
  bool not_a_file = false;  // it is no regular file (by now): passed over in silence
  struct stat info {};
  FileDescription description;
};

// The files of the listing that no record names and that may be uploads,
// in listing order; those the judgements by name refuse carry their reason.
std::vector<Candidate> ChooseCandidates(const DirectoryFiles& files,
                                        const std::set<std::string>& named,
                                        const UploadRules& rules) {
  std::vector<Candidate> candidates;
  for (const DirectoryFile& file : files.files) {
    if (IsNeverUploaded(file.name) || named.count(DosCapitals(file.name)) != 0) continue;
    Candidate candidate;
    candidate.name = file.name;
    candidate.refusal = NameRefusal(file.name, rules);
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

// Opens one candidate and, when it has settled, describes it; its facts are
// those of the file opened.
void DescribeCandidate(RunContext& run, int dir_fd, const DescribeUpload& describe,
                       time_t settled_before, int settle_minutes, Candidate* candidate) {
  if (!candidate->refusal.empty()) return;
  const int fd = OpenUpload(run, dir_fd, candidate->name, &candidate->info);
  if (fd == kNoFile) {
    candidate->not_a_file = true;
    return;
  }
  if (fd < 0) {
    candidate->refusal = FillIn(kUnopened, {candidate->name});
    return;
  }
  if (candidate->info.st_mtime > settled_before) {
    candidate->refusal = FillIn(kStillArriving, {candidate->name, std::to_string(settle_minutes)});
  } else {
    candidate->description = describe(fd, candidate->name);
  }
  run.host->Close(fd);
}

// Describes every candidate, on `rules.threads` threads at once when there
// are that many: each reads its own files, and the results stay in order.
void DescribeCandidates(RunContext& run, int dir_fd, const DescribeUpload& describe,
                        const UploadRules& rules, std::vector<Candidate>* candidates) {
  const time_t settled_before =
      rules.now - static_cast<time_t>(rules.settle_minutes) * kSecondsPerMinute;
  auto one = [&](Candidate& candidate) {
    DescribeCandidate(run, dir_fd, describe, settled_before, rules.settle_minutes, &candidate);
  };
  if (rules.threads <= 1 || candidates->size() <= 1) {
    for (Candidate& candidate : *candidates) one(candidate);
    return;
  }
  if (!run.worker_pool || run.worker_pool->threads() != rules.threads) {
    run.worker_pool.reset();
    run.worker_pool = std::make_unique<WorkerPool>(rules.threads);
  }
  run.worker_pool->Run(candidates->size(), [&](size_t i) { one((*candidates)[i]); });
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
  std::vector<Candidate> candidates = ChooseCandidates(files, named, rules);
  DescribeCandidates(run, dir_fd, describe, rules, &candidates);
  for (Candidate& candidate : candidates) {
    if (candidate.not_a_file) continue;
    if (candidate.refusal.empty() && records + choice.added.size() >= rules.capacity) {
      candidate.refusal = FillIn(kAreaFull, {candidate.name, DigitsText(rules.capacity)});
    }
    if (!candidate.refusal.empty()) {
      choice.skipped.push_back({candidate.name, std::move(candidate.refusal)});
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
