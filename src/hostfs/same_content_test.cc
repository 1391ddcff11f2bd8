// The content search: equal files are grouped across places and files of
// one length with other bytes never are, whatever the hash says; a file is
// read once however many names it has; the threads change nothing.
#include "hostfs/same_content.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kordelan {
namespace {

// A hash under which all files collide: only the byte compare tells them
// apart.
class CollidingHasher : public ContentHasher {
 public:
  void Begin() override {}
  void Add(const void*, size_t) override {}
  ContentHash Digest() override { return {}; }
};

// Counts the opens of each name.
class OpenCounter : public Host {
 public:
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    ++opens_;
    return Host::OpenAt(dir_fd, name, flags, mode);
  }
  int opens() const { return opens_; }

 private:
  std::atomic<int> opens_{0};
};

class SameContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/same_content_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* place : {"one", "two"}) {
      std::filesystem::create_directory(root_ + "/" + place);
      fds_.push_back(::open((root_ + "/" + place).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_GE(fds_.back(), 0);
    }
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
    std::filesystem::remove_all(root_);
  }
  // Writes `bytes` as `name` in place `place` and makes it a candidate.
  void Add(uint32_t place, const std::string& name, const std::string& bytes) {
    std::ofstream(root_ + "/" + (place == 0 ? "one/" : "two/") + name, std::ios::binary) << bytes;
    candidates_.push_back({fds_[place], name, static_cast<int64_t>(bytes.size()), place});
  }
  std::string root_;
  std::vector<int> fds_;
  std::vector<ContentCandidate> candidates_;
};

std::string Bytes(size_t length, char seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + i * 13 + i / 509);
  return bytes;
}

// Up to four files of a length are read side by side, more small ones
// kept in memory, more large ones read again to be compared; under a hash
// that makes them all collide, only equal bytes still make a group.
TEST_F(SameContentTest, OnlyEqualBytesMakeAGroupWhateverTheHash) {
  auto colliding = [] { return std::make_unique<CollidingHasher>(); };
  struct {
    const char* name;
    size_t length;
    int more;  // files of the length besides the four, each with bytes of its own
    HasherFactory hasher;
    int threads;
  } cases[] = {
      {"four small files side by side, XXH3", 3000, 0, MakeXxh3Hasher, 1},
      {"four small files side by side, every hash equal", 3000, 0, colliding, 1},
      {"six small files from memory, XXH3", 3000, 2, MakeXxh3Hasher, 1},
      {"six small files from memory, every hash equal", 3000, 2, colliding, 1},
      {"six large files read again, XXH3, four threads", 700 * 1024, 2, MakeXxh3Hasher, 4},
      {"six large files read again, every hash equal", 700 * 1024, 2, colliding, 4},
  };
  for (const auto& c : cases) {
    candidates_.clear();
    const std::string same = Bytes(c.length, 'a');
    std::string other = same;
    other[c.length / 2] ^= 1;  // one bit apart, in the middle
    Add(0, "same.bin", same);
    Add(1, "copy.bin", same);
    Add(0, "other.bin", other);
    Add(1, "again.bin", same);
    Add(1, "alone.bin", Bytes(c.length + 1, 'z'));
    for (int m = 0; m < c.more; ++m) {
      Add(static_cast<uint32_t>(m % 2), "more" + std::to_string(m) + ".bin",
          Bytes(c.length, static_cast<char>('m' + m)));
    }
    ContentSearch search;
    search.hasher = c.hasher;
    search.threads = c.threads;
    uint64_t files = 0, total_files = 0, bytes = 0, total_bytes = 0;
    search.progress = [&](uint64_t f, uint64_t tf, uint64_t b, uint64_t tb) {
      files = f, total_files = tf, bytes = b, total_bytes = tb;
    };
    SameContent found = FindSameContent(RealHost(), candidates_, search);
    const uint64_t hashed = 4 + static_cast<uint64_t>(c.more);
    EXPECT_EQ(found.groups, (std::vector<std::vector<size_t>>{{0, 1, 3}})) << c.name;
    EXPECT_TRUE(found.left_out.empty()) << c.name;
    EXPECT_EQ(total_files, hashed) << c.name << ": the file of a length of its own is not read";
    EXPECT_EQ(files, hashed) << c.name;
    EXPECT_EQ(total_bytes, hashed * c.length) << c.name;
    EXPECT_EQ(bytes, hashed * c.length) << c.name << ": each file hashed once";
  }
}

// Two equal files of one place are no group by themselves; a third in
// another place joins them.
TEST_F(SameContentTest, FilesOfOnePlaceAreNoGroupAlone) {
  const std::string same = Bytes(2000, 'x');
  Add(0, "a.bin", same);
  Add(0, "b.bin", same);
  OpenCounter host;
  EXPECT_TRUE(FindSameContent(host, candidates_, {}).groups.empty());
  EXPECT_EQ(host.opens(), 0) << "a length of one place is not read";
  Add(1, "c.bin", same);
  EXPECT_EQ(FindSameContent(host, candidates_, {}).groups,
            (std::vector<std::vector<size_t>>{{0, 1, 2}}));
}

// A host file under two names in two places is one file: a group, read
// once; a file listed with another length than it has is left out.
TEST_F(SameContentTest, OneFileUnderTwoNamesIsReadOnceAndALengthChangedIsLeftOut) {
  const std::string same = Bytes(5000, 'l');
  Add(0, "first.bin", same);
  ASSERT_EQ(::link((root_ + "/one/first.bin").c_str(), (root_ + "/two/link.bin").c_str()), 0);
  candidates_.push_back({fds_[1], "link.bin", 5000, 1});
  Add(1, "grown.bin", same + "!");
  candidates_.back().length = 5000;  // as it was listed
  ContentSearch search;
  uint64_t bytes = 0;
  search.progress = [&](uint64_t, uint64_t, uint64_t b, uint64_t) { bytes = b; };
  SameContent found = FindSameContent(RealHost(), candidates_, search);
  EXPECT_EQ(found.groups, (std::vector<std::vector<size_t>>{{0, 1}}));
  EXPECT_EQ(found.left_out, (std::vector<size_t>{2}));
  EXPECT_EQ(bytes, 5000u);
}

}  // namespace
}  // namespace kordelan
