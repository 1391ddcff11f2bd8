// Directories listed on threads of their own while the caller goes on: each
// directory handed over by a descriptor is listed (its regular files, their
// lengths) and kept in a compact form, files shorter than a bound left out.
// Only reads; knows nothing of boards.
#ifndef HOSTFS_DIRECTORY_LISTER_H_
#define HOSTFS_DIRECTORY_LISTER_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostfs/host.h"
#include "hostfs/host_peek.h"

namespace kordelan {

// A regular file of a listed directory: its length, and its name as an
// offset into the directory's `names` (each NUL-ended).
struct CompactFile {
  int64_t length = 0;
  uint32_t name = 0;
};

// A directory as it was listed: whether it could be listed whole, which
// host directory it is, and its files of at least the lister's bound in
// byte order of their names.
struct CompactListing {
  bool listed = false;
  FileIdentity identity;
  std::string names;
  std::vector<CompactFile> files;
};

// The name of `file` in `listing`.
inline const char* CompactName(const CompactListing& listing, const CompactFile& file) {
  return listing.names.c_str() + file.name;
}

class DirectoryLister {
 public:
  // Lists on `threads` threads (at least 1), leaving out files shorter than
  // `min_length`; at most a few directories wait at once.
  DirectoryLister(Host& host, int threads, int64_t min_length);
  // Waits for the listings under way and joins the threads.
  ~DirectoryLister();
  DirectoryLister(const DirectoryLister&) = delete;
  DirectoryLister& operator=(const DirectoryLister&) = delete;

  // Takes the descriptor `dir_fd` of a directory, which the lister closes
  // once it is listed, and returns the number of its listing; waits while
  // too many directories wait to be listed.
  size_t Submit(int dir_fd);
  // Waits until every directory handed over is listed, and hands the
  // listings over, in the order they were submitted.
  std::vector<CompactListing> Finish();

 private:
  void Serve();

  Host& host_;
  const int64_t min_length_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<size_t, int>> waiting_;  // listing number, descriptor
  std::vector<CompactListing> listings_;        // grown only under the mutex
  size_t busy_ = 0;                             // listings taken but not done
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kordelan

#endif  // HOSTFS_DIRECTORY_LISTER_H_
