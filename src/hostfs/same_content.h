// Files with the same content among host files: grouped by length, then by
// a 128-bit hash of each file read once, then compared byte for byte
// wherever two hashes agree, so that no group is ever wrong. Reads only;
// knows nothing of boards.
#ifndef HOSTFS_SAME_CONTENT_H_
#define HOSTFS_SAME_CONTENT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostfs/host.h"

namespace kordelan {

// A 128-bit hash of a file's bytes.
struct ContentHash {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const ContentHash&) const = default;
};

// Hashes one file's bytes, given piece by piece.
class ContentHasher {
 public:
  virtual ~ContentHasher() = default;
  virtual void Begin() = 0;
  virtual void Add(const void* bytes, size_t count) = 0;
  virtual ContentHash Digest() = 0;
};

// Makes one hasher for each thread that hashes.
using HasherFactory = std::function<std::unique_ptr<ContentHasher>()>;

// XXH3's 128-bit hash.
std::unique_ptr<ContentHasher> MakeXxh3Hasher();

// One file that may share its content with others: the entry `name` of the
// directory open on `dir_fd`, `length` bytes long when it was listed.
// Files of one `place` are never a group by themselves.
struct ContentCandidate {
  int dir_fd = -1;
  std::string name;
  int64_t length = 0;
  uint32_t place = 0;
};

// How the search runs. `progress`, when set, is called on the caller's
// thread a few times a second and once at the end with the files and bytes
// hashed so far out of those to hash.
struct ContentSearch {
  int threads = 1;
  HasherFactory hasher = MakeXxh3Hasher;
  std::function<void(uint64_t files, uint64_t total_files, uint64_t bytes, uint64_t total_bytes)>
      progress;
};

// The groups found: each the indexes of candidates whose bytes are equal
// (two or more, in two or more places), in rising order, the groups in the
// order of their first index; and the candidates that vanished, changed
// while they were read, or could not be read, which are in no group.
struct SameContent {
  std::vector<std::vector<size_t>> groups;
  std::vector<size_t> left_out;
};

// Only candidates whose length another candidate of another place shares
// are read, each hashed once on `search.threads` threads; a file opened
// must be the regular file of the listed length, unchanged from its open
// to its last read (and, when it is read again to be compared, since its
// hash). Two names of one host file are one file, read once.
SameContent FindSameContent(Host& host, const std::vector<ContentCandidate>& candidates,
                            const ContentSearch& search);

}  // namespace kordelan

#endif  // HOSTFS_SAME_CONTENT_H_
