// Opens made ahead on a pool of threads: the outcomes come back in order,
// each with its own file's fstat or its open's error, no more descriptors
// are held than the window allows, and none is left open at the end.
#include "hostfs/opens_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/open_descriptors.h"

namespace kordelan {
namespace {

// A host that notes the most descriptors it had open at once.
class CountingHost : public Host {
 public:
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    int fd = Host::OpenAt(dir_fd, name, flags, mode);
    if (fd >= 0) {
      int now = ++open_;
      int seen = most_.load();
      while (now > seen && !most_.compare_exchange_weak(seen, now)) {
      }
    }
    return fd;
  }
  int Close(int fd) override {
    --open_;
    return Host::Close(fd);
  }
  int most() const { return most_.load(); }

 private:
  std::atomic<int> open_ = 0;
  std::atomic<int> most_ = 0;
};

class OpensAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/opens_ahead_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd_, 0);
  }
  void TearDown() override {
    ::close(dir_fd_);
    std::filesystem::remove_all(root_);
  }
  // Entries f0 to f<count-1>; every third one missing, the others of i bytes.
  std::vector<EntryToOpen> Entries(int count) {
    std::vector<EntryToOpen> entries;
    for (int i = 0; i < count; ++i) {
      std::string name = "f" + std::to_string(i);
      if (i % 3 != 2) std::ofstream(root_ + "/" + name) << std::string(static_cast<size_t>(i), 'x');
      entries.push_back({dir_fd_, name, {}});
    }
    return entries;
  }

  std::string root_;
  int dir_fd_ = -1;
};

TEST_F(OpensAheadTest, OutcomesComeInOrderWithinTheWindow) {
  constexpr int kEntries = 300;
  constexpr size_t kWindow = 8;
  CountingHost host;
  {
    OpensAhead ahead(host, Entries(kEntries), 4, kWindow);
    for (int i = 0; i < kEntries; ++i) {
      OpenedAhead opened = ahead.Take(static_cast<size_t>(i));
      if (i % 3 == 2) {
        EXPECT_EQ(opened.fd, -ENOENT) << i;
        continue;
      }
      ASSERT_GE(opened.fd, 0) << i;
      EXPECT_EQ(opened.stat_result, 0) << i;
      EXPECT_EQ(opened.info.st_size, i) << i;
      host.Close(opened.fd);
    }
  }
  // Those taken and held by the test, and those opened ahead of them.
  EXPECT_LE(host.most(), static_cast<int>(kWindow) + 1);
}

TEST_F(OpensAheadTest, WhatIsNotTakenIsClosedAtTheEnd) {
  std::vector<EntryToOpen> entries = Entries(100);
  const int before = CountOpenDescriptors();
  for (size_t stop : {size_t{0}, size_t{1}, size_t{40}}) {
    CountingHost host;
    {
      OpensAhead ahead(host, entries, 3, 16);
      for (size_t i = 0; i < stop; ++i) {
        OpenedAhead opened = ahead.Take(i);
        if (opened.fd >= 0) host.Close(opened.fd);
      }
    }
    EXPECT_EQ(CountOpenDescriptors(), before) << "stopped after " << stop;
  }
}

// One pool, one batch after another; every fifth item has no entry, which
// its thread passes over and the taker is told of. Half the descriptors
// taken go back to the threads to close, waited for or not.
TEST_F(OpensAheadTest, OnePoolServesOneAreaAfterAnother) {
  std::vector<EntryToOpen> entries = Entries(60);
  auto find = [&entries](size_t index, EntryToOpen* entry) {
    if (index % 5 == 4) return false;
    *entry = entries[index];
    return true;
  };
  const int before = CountOpenDescriptors();
  CountingHost host;
  {
    OpensAheadPool pool(host, 4);
    // Whole, cut short, passing items over, and not taken at all.
    for (size_t stride : {size_t{1}, size_t{0}, size_t{7}, size_t{1}, size_t{60}}) {
      OpensAhead ahead(pool, entries.size(), find, 8);
      for (size_t i = 0; stride != 0 && i < entries.size(); i += stride) {
        OpenedAhead opened = ahead.Take(i);
        const EntryToOpen* entry = ahead.TakenEntry(i);
        if (i % 5 == 4) {
          EXPECT_EQ(entry, nullptr) << i;
          EXPECT_EQ(opened.fd, -1) << i;
          continue;
        }
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->host_name, entries[i].host_name) << i;
        if (i % 3 == 2) {
          EXPECT_EQ(opened.fd, -ENOENT) << i;
          continue;
        }
        ASSERT_GE(opened.fd, 0) << i;
        EXPECT_EQ(opened.info.st_size, static_cast<off_t>(i)) << i;
        if (i % 2 == 0) {
          host.Close(opened.fd);
        } else {
          ahead.CloseLater(i, opened.fd);  // the threads close it
          if (stride == 1) {
            EXPECT_EQ(ahead.CloseResult(i), 0) << i;
          }
        }
      }
    }
    EXPECT_EQ(CountOpenDescriptors(), before) << "every area's descriptors closed";
  }
  EXPECT_EQ(CountOpenDescriptors(), before);
}

}  // namespace
}  // namespace kordelan
