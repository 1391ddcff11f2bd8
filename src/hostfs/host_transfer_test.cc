// Tests of whole transfers over the host seam: interrupted calls are made
// again, short reads and writes are carried on where they stopped, a write
// that stores nothing is a full disk and a read stops at the end of the file.
#include "hostfs/host_transfer.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kordelan {
namespace {

constexpr ssize_t kAll = 1 << 20;  // an answer that moves every byte asked for

// A file in memory whose transfers answer from a script: a negative answer
// is the call's failure, any other moves at most that many bytes.
class ScriptedHost : public Host {
 public:
  ScriptedHost(std::vector<ssize_t> answers, std::string file = {})
      : file(std::move(file)), answers_(answers.begin(), answers.end()) {}

  ssize_t Write(int, const void* buffer, size_t count) override {
    ssize_t done = Store(buffer, count, position_);
    if (done > 0) position_ += static_cast<size_t>(done);
    return done;
  }
  ssize_t PWrite(int, const void* buffer, size_t count, off_t offset) override {
    return Store(buffer, count, static_cast<size_t>(offset));
  }
  ssize_t PRead(int, void* buffer, size_t count, off_t offset) override {
    size_t at = static_cast<size_t>(offset);
    size_t left = at < file.size() ? file.size() - at : 0;
    ssize_t done = Answer(std::min(count, left));
    if (done > 0) std::memcpy(buffer, file.data() + at, static_cast<size_t>(done));
    return done;
  }

  std::string file;
  size_t calls = 0;

 private:
  ssize_t Answer(size_t count) {
    ++calls;
    ssize_t answer = answers_.empty() ? kAll : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    return answer < 0 ? answer : std::min(answer, static_cast<ssize_t>(count));
  }
  ssize_t Store(const void* buffer, size_t count, size_t at) {
    ssize_t done = Answer(count);
    if (done <= 0) return done;
    if (file.size() < at + static_cast<size_t>(done)) file.resize(at + static_cast<size_t>(done));
    std::memcpy(file.data() + at, buffer, static_cast<size_t>(done));
    return done;
  }

  std::deque<ssize_t> answers_;
  size_t position_ = 0;
};

TEST(HostTransferTest, InterruptedCallIsMadeAgainUntilItAnswers) {
  int made = 0;
  int answer = RetryInterrupted([&] { return ++made < 3 ? -EINTR : -ENOENT; });
  EXPECT_EQ(answer, -ENOENT);
  EXPECT_EQ(made, 3);
}

TEST(HostTransferTest, WritesStoreEveryByteOrGiveTheHostError) {
  const std::string text = "0123456789";
  struct {
    const char* name;
    std::vector<ssize_t> answers;
    int result;
    std::string stored;
    size_t calls;
  } cases[] = {
      {"one write", {}, 0, text, 1},
      {"interrupted, then whole", {-EINTR, -EINTR}, 0, text, 3},
      {"short writes go on where they stopped", {3, -EINTR, 4}, 0, text, 4},
      {"a write that stores nothing is a full disk", {4, 0}, ENOSPC, "0123", 2},
      {"a refusal after a short write", {6, -EIO}, EIO, "012345", 2},
      {"a refusal at once", {-EFBIG}, EFBIG, "", 1},
  };
  for (const auto& c : cases) {
    ScriptedHost at_position(c.answers);
    EXPECT_EQ(WriteAll(at_position, 3, text.data(), text.size()), c.result) << c.name;
    EXPECT_EQ(at_position.file, c.stored) << c.name;
    EXPECT_EQ(at_position.calls, c.calls) << c.name;

    // Bytes that land anywhere but just after those stored before show here.
    ScriptedHost at_offset(c.answers, "abcd");
    EXPECT_EQ(WriteAllAt(at_offset, 3, text.data(), text.size(), 4), c.result) << c.name;
    EXPECT_EQ(at_offset.file, "abcd" + c.stored) << c.name;
    EXPECT_EQ(at_offset.calls, c.calls) << c.name;
  }
}

TEST(HostTransferTest, ReadsGoOnToTheEndOfTheFileOrGiveTheHostError) {
  const std::string file = "abcdefghij";
  struct {
    const char* name;
    std::vector<ssize_t> answers;
    int64_t offset;
    size_t count;
    int result;
    std::string read;
  } cases[] = {
      {"one read", {}, 2, 5, 0, "cdefg"},
      {"interrupted, then whole", {-EINTR}, 0, 4, 0, "abcd"},
      {"short reads go on where they stopped", {1, -EINTR, 2, 1}, 3, 6, 0, "defghi"},
      {"the end of the file stops the read", {}, 6, 8, 0, "ghij"},
      {"beyond the end nothing is read", {}, 12, 4, 0, ""},
      {"a refusal after a short read", {2, -EIO}, 0, 6, EIO, "ab"},
      {"nothing asked, nothing read", {}, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    ScriptedHost host(c.answers, file);
    std::string buffer(c.count, '\0');
    size_t got = 99;
    EXPECT_EQ(ReadAllAt(host, 3, buffer.data(), c.count, c.offset, &got), c.result) << c.name;
    EXPECT_EQ(buffer.substr(0, got), c.read) << c.name;
  }
}

}  // namespace
}  // namespace kordelan
