// The search for files of equal content: candidates grouped by length, each
// length shared across places one job for the threads, each of its files
// opened, checked and hashed once, and the files whose hashes agree compared
// byte for byte, from memory when the job's files fit, else read again.
#include "hostfs/same_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr size_t kReadPiece = 64 * 1024;  // bytes read at once
constexpr size_t kFilesSideBySide = 4;    // a job of at most so many files is read side by side
constexpr uint64_t kBytesKeptPerJob = 2 * 1024 * 1024;  // a job's files compared from memory
constexpr int kOpenFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

class Xxh3Hasher : public ContentHasher {
 public:
  Xxh3Hasher() : state_(XXH3_createState()) {}
  ~Xxh3Hasher() override { XXH3_freeState(state_); }
  Xxh3Hasher(const Xxh3Hasher&) = delete;
  Xxh3Hasher& operator=(const Xxh3Hasher&) = delete;
  void Begin() override { XXH3_128bits_reset(state_); }
  void Add(const void* bytes, size_t count) override { XXH3_128bits_update(state_, bytes, count); }
  ContentHash Digest() override {
    const XXH128_hash_t hash = XXH3_128bits_digest(state_);
    return {hash.low64, hash.high64};
  }

 private:
  XXH3_state_t* state_;
};

// Which host file a descriptor is and how it stood: the same file,
// unchanged, iff every member is equal.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t length = 0;
  timespec modified{};
  timespec changed{};
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsSameFile(const FileState& a, const FileState& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool IsUnchanged(const FileState& a, const FileState& b) {
  return IsSameFile(a, b) && a.length == b.length && SameTime(a.modified, b.modified) &&
         SameTime(a.changed, b.changed);
}

FileState StateOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// One candidate of a job as hashing left it.
struct Hashed {
  bool ok = false;
  int same_as = -1;  // the earlier file of the job it is another name of
  FileState state;
  ContentHash hash;
  const char* bytes = nullptr;  // its content, when the job's files are compared from memory
};

// The threads' shared counts, for the progress.
struct Counts {
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> bytes{0};
};

// A buffer a thread keeps from job to job, so that memory it has once
// touched is used again.
class KeptBuffer {
 public:
  char* Reserve(size_t size) {
    if (size > capacity_) {
      // Grown by powers of two, as the jobs come in rising lengths.
      capacity_ = std::bit_ceil(size);
      data_.reset(new char[capacity_]);  // not cleared: every byte used is read first
    }
    return data_.get();
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
};

// What one thread reads with: a hasher and a piece for each file of a job
// read side by side, and the kept content of the files of a job compared
// from memory.
struct Reader {
  Host& host;
  const HasherFactory& make_hasher;
  Counts& counts;
  std::vector<std::unique_ptr<ContentHasher>> hashers;
  std::vector<std::vector<char>> pieces;
  std::vector<KeptBuffer> kept;

  ContentHasher& Hasher(size_t i) {
    while (hashers.size() <= i) hashers.push_back(make_hasher());
    return *hashers[i];
  }
  char* Piece(size_t i) {
    while (pieces.size() <= i) pieces.emplace_back(kReadPiece);
    return pieces[i].data();
  }
};

// The state of the open descriptor `fd`; false when it cannot be had.
bool StateOfOpen(Host& host, int fd, FileState* state) {
  struct stat info;
  if (RetryInterrupted([&] { return host.FStat(fd, &info); }) < 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  *state = StateOf(info);
  return true;
}

// Opens the candidate: its descriptor and state when it is a regular file
// of its listed length, else -1.
int OpenListed(Host& host, const ContentCandidate& candidate, FileState* state) {
  int fd = RetryInterrupted(
      [&] { return host.OpenAt(candidate.dir_fd, candidate.name.c_str(), kOpenFlags, 0); });
  if (fd < 0) return -1;
  if (!StateOfOpen(host, fd, state) || state->length != candidate.length) {
    host.Close(fd);
    return -1;
  }
  return fd;
}

// Reads up to `count` bytes into `bytes`, after interruptions and short
// reads: the bytes read (fewer only at the end), or -1.
ssize_t ReadUpTo(Host& host, int fd, char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = RetryInterrupted([&] { return host.Read(fd, bytes + done, count - done); });
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// True iff the descriptor is at its end and still in `state`.
bool EndsUnchanged(Host& host, int fd, const FileState& state) {
  char extra;
  FileState now;
  return ReadUpTo(host, fd, &extra, 1) == 0 && StateOfOpen(host, fd, &now) &&
         IsUnchanged(state, now);
}

// Hashes the open file of `length` bytes in `state`, keeping its bytes when
// asked: true iff it was read whole and did not change meanwhile.
bool HashOpen(Reader& reader, int fd, KeptBuffer* keep, Hashed* out) {
  Host& host = reader.host;
  const auto length = static_cast<size_t>(out->state.length);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // advice only: its result tells nothing
  ContentHasher& hasher = reader.Hasher(0);
  hasher.Begin();
  // Each piece is hashed as soon as it is read, while it is in the cache;
  // kept, the pieces are read into the file's own buffer.
  char* kept = keep != nullptr ? keep->Reserve(length) : nullptr;
  for (size_t done = 0; done < length;) {
    const size_t want = std::min(kReadPiece, length - done);
    char* piece = kept != nullptr ? kept + done : reader.Piece(0);
    if (ReadUpTo(host, fd, piece, want) != static_cast<ssize_t>(want)) return false;
    hasher.Add(piece, want);
    done += want;
    reader.counts.bytes += want;
  }
  out->bytes = kept;
  if (!EndsUnchanged(host, fd, out->state)) return false;
  out->hash = hasher.Digest();
  return true;
}

// How comparing two hashed files read again ended.
enum class Compared { Same, Different, FirstChanged, SecondChanged };

// Opens a hashed file again: its descriptor when it is still as it was
// hashed, else -1.
int OpenAgain(Host& host, const ContentCandidate& candidate, const Hashed& hashed) {
  FileState now;
  int fd = OpenListed(host, candidate, &now);
  if (fd >= 0 && !IsUnchanged(hashed.state, now)) {
    host.Close(fd);
    return -1;
  }
  return fd;
}

// Compares two hashed files of one length byte for byte, reading both again.
Compared CompareFromFiles(Reader& reader, const ContentCandidate& a, const Hashed& hashed_a,
                          const ContentCandidate& b, const Hashed& hashed_b) {
  Host& host = reader.host;
  const int fd_a = OpenAgain(host, a, hashed_a);
  if (fd_a < 0) return Compared::FirstChanged;
  const int fd_b = OpenAgain(host, b, hashed_b);
  if (fd_b < 0) {
    host.Close(fd_a);
    return Compared::SecondChanged;
  }
  char* piece = reader.Piece(0);
  char* other = reader.Piece(1);
  const auto length = static_cast<size_t>(hashed_a.state.length);
  Compared result = Compared::Same;
  for (size_t done = 0; done < length && result == Compared::Same;) {
    const size_t want = std::min(kReadPiece, length - done);
    if (ReadUpTo(host, fd_a, piece, want) != static_cast<ssize_t>(want)) {
      result = Compared::FirstChanged;
    } else if (ReadUpTo(host, fd_b, other, want) != static_cast<ssize_t>(want)) {
      result = Compared::SecondChanged;
    } else if (std::memcmp(piece, other, want) != 0) {
      result = Compared::Different;
    }
    done += want;
  }
  if (result == Compared::Same && !EndsUnchanged(host, fd_a, hashed_a.state)) {
    result = Compared::FirstChanged;
  }
  if (result == Compared::Same && !EndsUnchanged(host, fd_b, hashed_b.state)) {
    result = Compared::SecondChanged;
  }
  host.Close(fd_a);
  host.Close(fd_b);
  return result;
}

// One length that candidates of two or more places share: their indexes.
using Job = std::vector<size_t>;

// What a job found, in the candidates' indexes.
struct JobOutcome {
  std::vector<std::vector<size_t>> groups;
  std::vector<size_t> left_out;
};

// The job's file at `i` once its other names are followed back.
int RootOf(const std::vector<Hashed>& hashed, int i) {
  return hashed[i].same_as >= 0 ? hashed[i].same_as : i;
}

// How a job's files are compared where their hashes agree.
enum class JobMode {
  SideBySide,  // read together piece by piece: each two compared on the pieces hashed
  FromMemory,  // each kept whole as it is hashed
  ReadAgain,   // each two read again
};

// The job's files as hashing left them, and for files read side by side,
// which two were found to differ.
struct JobRead {
  JobMode mode = JobMode::ReadAgain;
  std::vector<Hashed> hashed;
  std::vector<char> differ;  // [a * files + b], for a < b, side by side only
};

// Opens the job's file `i`, or finds it another name of an earlier file of
// the job: its descriptor when it is to be read, else -1.
int OpenJobFile(Reader& reader, const std::vector<ContentCandidate>& candidates, const Job& job,
                size_t i, std::vector<Hashed>* hashed) {
  Hashed& file = (*hashed)[i];
  const int fd = OpenListed(reader.host, candidates[job[i]], &file.state);
  if (fd < 0) return -1;
  for (size_t j = 0; j < i && file.same_as < 0; ++j) {
    const Hashed& earlier = (*hashed)[j];
    if (earlier.ok && earlier.same_as < 0 && IsSameFile(earlier.state, file.state)) {
      file.same_as = static_cast<int>(j);
    }
  }
  if (file.same_as < 0) return fd;
  file.ok = IsUnchanged((*hashed)[file.same_as].state, file.state);
  reader.host.Close(fd);  // only read: its close result tells nothing
  return -1;
}

// Opens and hashes each file of the job once, one after the other.
void HashOneByOne(Reader& reader, const std::vector<ContentCandidate>& candidates, const Job& job,
                  JobRead* read) {
  std::vector<Hashed>& hashed = read->hashed;
  const bool keep = read->mode == JobMode::FromMemory;
  if (keep && reader.kept.size() < job.size()) reader.kept.resize(job.size());
  for (size_t i = 0; i < job.size(); ++i) {
    if (const int fd = OpenJobFile(reader, candidates, job, i, &hashed); fd >= 0) {
      hashed[i].ok = HashOpen(reader, fd, keep ? &reader.kept[i] : nullptr, &hashed[i]);
      reader.host.Close(fd);  // only read: its close result tells nothing
    }
    if (hashed[i].same_as >= 0) hashed[i].hash = hashed[hashed[i].same_as].hash;
    if (!hashed[i].ok) hashed[i].bytes = nullptr;
    ++reader.counts.files;
  }
}

// Opens the job's files and reads them together, piece by piece: each
// piece hashed into its file's hash and compared with the same piece of
// each other file not yet found to differ, so that no file is read twice.
void HashSideBySide(Reader& reader, const std::vector<ContentCandidate>& candidates, const Job& job,
                    JobRead* read) {
  const size_t files = job.size();
  std::vector<Hashed>& hashed = read->hashed;
  read->differ.assign(files * files, 0);
  std::vector<int> fds(files, -1);
  for (size_t i = 0; i < files; ++i) {
    fds[i] = OpenJobFile(reader, candidates, job, i, &hashed);
    if (fds[i] < 0) continue;
    hashed[i].ok = true;
    ::posix_fadvise(fds[i], 0, 0, POSIX_FADV_SEQUENTIAL);  // advice only
    reader.Hasher(i).Begin();
  }
  const auto length = static_cast<size_t>(candidates[job.front()].length);
  for (size_t done = 0; done < length;) {
    const size_t want = std::min(kReadPiece, length - done);
    for (size_t i = 0; i < files; ++i) {
      if (fds[i] < 0 || !hashed[i].ok) continue;
      char* piece = reader.Piece(i);
      hashed[i].ok = ReadUpTo(reader.host, fds[i], piece, want) == static_cast<ssize_t>(want);
      if (hashed[i].ok) reader.Hasher(i).Add(piece, want);
      reader.counts.bytes += want;
    }
    for (size_t a = 0; a < files; ++a) {
      if (fds[a] < 0 || !hashed[a].ok) continue;
      for (size_t b = a + 1; b < files; ++b) {
        char& differ = read->differ[a * files + b];
        if (fds[b] < 0 || !hashed[b].ok || differ) continue;
        differ = std::memcmp(reader.Piece(a), reader.Piece(b), want) != 0;
      }
    }
    done += want;
  }
  for (size_t i = 0; i < files; ++i) {
    if (fds[i] >= 0) {
      hashed[i].ok = hashed[i].ok && EndsUnchanged(reader.host, fds[i], hashed[i].state);
      if (hashed[i].ok) hashed[i].hash = reader.Hasher(i).Digest();
      reader.host.Close(fds[i]);  // only read: its close result tells nothing
    }
    if (hashed[i].same_as >= 0) hashed[i].hash = hashed[hashed[i].same_as].hash;
    ++reader.counts.files;
  }
}

// Hashes each file of the job once, the way its length and count allow.
JobRead HashJob(Reader& reader, const std::vector<ContentCandidate>& candidates, const Job& job) {
  JobRead read;
  read.hashed.resize(job.size());
  const uint64_t length = static_cast<uint64_t>(candidates[job.front()].length);
  if (job.size() <= kFilesSideBySide) {
    read.mode = JobMode::SideBySide;
    HashSideBySide(reader, candidates, job, &read);
  } else {
    read.mode = length * job.size() <= kBytesKeptPerJob ? JobMode::FromMemory : JobMode::ReadAgain;
    HashOneByOne(reader, candidates, job, &read);
  }
  return read;
}

// Compares the job's files `a` and `b`, whose hashes agree.
Compared CompareHashed(Reader& reader, const std::vector<ContentCandidate>& candidates,
                       const Job& job, const JobRead& read, int a, int b) {
  const std::vector<Hashed>& hashed = read.hashed;
  const int root_a = RootOf(hashed, a);
  const int root_b = RootOf(hashed, b);
  if (root_a == root_b) return Compared::Same;  // one host file
  switch (read.mode) {
    case JobMode::SideBySide: {
      const auto [low, high] = std::minmax(root_a, root_b);
      return read.differ[low * job.size() + high] ? Compared::Different : Compared::Same;
    }
    case JobMode::FromMemory: {
      const auto length = static_cast<size_t>(hashed[root_a].state.length);
      return std::memcmp(hashed[root_a].bytes, hashed[root_b].bytes, length) == 0
                 ? Compared::Same
                 : Compared::Different;
    }
    case JobMode::ReadAgain: break;
  }
  return CompareFromFiles(reader, candidates[job[root_a]], hashed[root_a], candidates[job[root_b]],
                          hashed[root_b]);
}

// True iff the job's files at `members` lie in two or more places.
bool SpansPlaces(const std::vector<ContentCandidate>& candidates, const Job& job,
                 const std::vector<int>& members) {
  for (int member : members) {
    if (candidates[job[member]].place != candidates[job[members.front()]].place) return true;
  }
  return false;
}

// Hashes the job's files, then puts each file whose bytes equal those of a
// group's first file into that group; a file found changed while compared
// is left out, and a group whose first file is left out goes on with its
// next, which its bytes were found equal to.
JobOutcome RunJob(Reader& reader, const std::vector<ContentCandidate>& candidates, const Job& job) {
  JobRead read = HashJob(reader, candidates, job);
  std::vector<Hashed>& hashed = read.hashed;
  JobOutcome outcome;
  std::vector<std::vector<int>> groups;
  for (int i = 0; i < static_cast<int>(job.size()); ++i) {
    if (!hashed[i].ok) {
      outcome.left_out.push_back(job[i]);
      continue;
    }
    bool placed = false;
    for (size_t g = 0; g < groups.size() && !placed && hashed[i].ok;) {
      std::vector<int>& group = groups[g];
      if (group.empty() || !(hashed[group.front()].hash == hashed[i].hash)) {
        ++g;
        continue;
      }
      switch (CompareHashed(reader, candidates, job, read, group.front(), i)) {
        case Compared::Same:
          group.push_back(i);
          placed = true;
          break;
        case Compared::Different: ++g; break;
        case Compared::FirstChanged:
          hashed[group.front()].ok = false;
          outcome.left_out.push_back(job[group.front()]);
          group.erase(group.begin());
          break;
        case Compared::SecondChanged:
          hashed[i].ok = false;
          outcome.left_out.push_back(job[i]);
          break;
      }
    }
    if (!placed && hashed[i].ok) groups.push_back({i});
  }
  for (const std::vector<int>& group : groups) {
    if (group.size() < 2 || !SpansPlaces(candidates, job, group)) continue;
    std::vector<size_t> indexes;
    for (int member : group) indexes.push_back(job[member]);
    std::sort(indexes.begin(), indexes.end());
    outcome.groups.push_back(std::move(indexes));
  }
  return outcome;
}

// The jobs: the candidates of each length that two or more places share.
std::vector<Job> JobsOf(const std::vector<ContentCandidate>& candidates) {
  std::vector<size_t> order(candidates.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return candidates[a].length != candidates[b].length
               ? candidates[a].length < candidates[b].length
               : a < b;
  });
  std::vector<Job> jobs;
  for (size_t start = 0; start < order.size();) {
    size_t end = start + 1;
    bool places = false;
    while (end < order.size() && candidates[order[end]].length == candidates[order[start]].length) {
      places = places || candidates[order[end]].place != candidates[order[start]].place;
      ++end;
    }
    if (places) jobs.emplace_back(order.begin() + start, order.begin() + end);
    start = end;
  }
  return jobs;
}

}  // namespace

std::unique_ptr<ContentHasher> MakeXxh3Hasher() { return std::make_unique<Xxh3Hasher>(); }

SameContent FindSameContent(Host& host, const std::vector<ContentCandidate>& candidates,
                            const ContentSearch& search) {
  const std::vector<Job> jobs = JobsOf(candidates);
  uint64_t total_files = 0;
  uint64_t total_bytes = 0;
  for (const Job& job : jobs) {
    total_files += job.size();
    total_bytes += job.size() * static_cast<uint64_t>(candidates[job.front()].length);
  }
  std::vector<JobOutcome> outcomes(jobs.size());
  Counts counts;
  std::atomic<size_t> next_job{0};
  std::mutex mutex;
  std::condition_variable finished;
  int running = std::clamp(search.threads, 1, std::max<int>(1, static_cast<int>(jobs.size())));
  std::vector<std::thread> threads;
  for (int t = running; t > 0; --t) {
    threads.emplace_back([&] {
      Reader reader{host, search.hasher, counts, {}, {}, {}};
      for (size_t job = next_job++; job < jobs.size(); job = next_job++) {
        outcomes[job] = RunJob(reader, candidates, jobs[job]);
      }
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, kProgressInterval, [&] { return running == 0; })) {
      if (!search.progress) continue;
      lock.unlock();
      search.progress(counts.files, total_files, counts.bytes, total_bytes);
      lock.lock();
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (search.progress) search.progress(counts.files, total_files, counts.bytes, total_bytes);
  SameContent found;
  for (JobOutcome& outcome : outcomes) {
    for (auto& group : outcome.groups) found.groups.push_back(std::move(group));
    found.left_out.insert(found.left_out.end(), outcome.left_out.begin(), outcome.left_out.end());
  }
  std::sort(found.groups.begin(), found.groups.end());
  std::sort(found.left_out.begin(), found.left_out.end());
  return found;
}

}  // namespace kordelan
