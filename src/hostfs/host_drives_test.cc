// Tests of the board's drives on the host: which drives exist, where their
// roots are, and how far the current directory lies below C:'s root.
#include "hostfs/host_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/fault_host.h"
#include "support/open_descriptors.h"

namespace kordelan {
namespace {

using Variables = std::map<std::string, std::string>;

// A directory under the temporary directory, removed with everything in it.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "host_drives_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

TEST(HostDrivesTest, DriveExistsIffItsRootIsAHostDirectory) {
  TempTree tree;
  std::filesystem::create_directory(tree / "x");
  std::ofstream(tree / "plain") << "plain";
  const Variables variables = {{"KORDELAN_DRIVE_X", tree / "x"},
                               {"KORDELAN_DRIVE_Y", tree / "plain"},
                               {"KORDELAN_DRIVE_Z", tree / "absent"},
                               {"KORDELAN_DRIVE_E", ""}};
  struct {
    char drive;
    bool exists;
    std::optional<std::string> root;
  } cases[] = {
      {'X', true, tree / "x"},    {'Y', false, tree / "plain"}, {'Z', false, tree / "absent"},
      {'Q', false, std::nullopt},  // not set
      {'E', false, std::nullopt},  // set to the empty text: as if not set
      {'C', true, "/"},            // not set: the host's root
      {'1', false, std::nullopt}, {'x', false, std::nullopt},  // drive letters are capitals by now
  };
  for (const auto& c : cases) {
    FaultHost host;
    HostDrives drives(&host, AT_FDCWD, MakeEnvironment(variables));
    EXPECT_EQ(drives.DriveRoot(c.drive), c.root) << c.drive;
    EXPECT_EQ(drives.DriveExists(c.drive), c.exists) << c.drive;
  }
}

// The levels of `path` below the host's root.
int LevelsBelowHostRoot(const std::string& path) {
  int levels = 0;
  for (const auto& part : std::filesystem::canonical(path)) levels += part != "/" ? 1 : 0;
  return levels;
}

// A working directory three levels into a tree: root/a/b/c, with c/d below
// it, root/other beside it and root/link leading to root/a.
class CurrentDirectoryDepthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tree_ / "a/b/c/d");
    std::filesystem::create_directories(tree_ / "other");
    std::filesystem::create_directory_symlink(tree_ / "a", tree_ / "link");
    work_fd_ = ::open((tree_ / "a/b/c").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(work_fd_, 0);
  }
  void TearDown() override { ::close(work_fd_); }

  TempTree tree_;
  int work_fd_ = -1;
};

TEST_F(CurrentDirectoryDepthTest, DepthIsCountedThroughTheHostUpToDriveCsRootOnlyWhenAsked) {
  const int below_host_root = LevelsBelowHostRoot(tree_ / "a/b/c");
  struct {
    const char* name;
    std::optional<std::string> drive_c;  // KORDELAN_DRIVE_C, none: not set
    int depth;
  } cases[] = {
      {"C: not set: the host's root", std::nullopt, below_host_root},
      {"C: empty: as if not set", "", below_host_root},
      {"C: the tree", tree_.root(), 3},
      {"C: two levels up", tree_ / "a", 2},
      {"C: through a link", tree_ / "link", 2},
      {"C: the working directory itself", tree_ / "a/b/c", 0},
      {"C: below the working directory", tree_ / "a/b/c/d", 0},
      {"C: beside the working directory", tree_ / "other", 0},
      {"C: missing", tree_ / "absent", 0},
  };
  for (const auto& c : cases) {
    Variables variables;
    if (c.drive_c) variables["KORDELAN_DRIVE_C"] = *c.drive_c;
    FaultHost host;
    host.Arm(kAllHostCalls, 0, 0);
    HostDrives drives(&host, work_fd_, MakeEnvironment(variables));
    int before = CountOpenDescriptors();
    EXPECT_EQ(host.counted_calls(), 0u) << c.name;
    EXPECT_EQ(drives.CurrentDirectoryDepth(), c.depth) << c.name;
    uint64_t walked = host.counted_calls();
    EXPECT_GT(walked, 0u) << c.name;
    // Kept for the run: asking again costs nothing.
    EXPECT_EQ(drives.CurrentDirectoryDepth(), c.depth) << c.name;
    EXPECT_EQ(host.counted_calls(), walked) << c.name;
    EXPECT_EQ(CountOpenDescriptors(), before) << c.name;
  }
}

TEST_F(CurrentDirectoryDepthTest, WalkGoesOnAfterInterruptionsAndCountsNoLevelWhenTheHostFails) {
  constexpr unsigned kWalkCalls = static_cast<unsigned>(HostCall::Open) |
                                  static_cast<unsigned>(HostCall::FStat) |
                                  static_cast<unsigned>(HostCall::FStatAt);
  const Variables variables = {{"KORDELAN_DRIVE_C", tree_.root()}};
  for (int error : {EINTR, EACCES, EIO}) {
    // Each call of the walk fails in turn, until the walk makes no more.
    for (uint64_t fail_at = 1;; ++fail_at) {
      FaultHost host;
      host.Arm(kWalkCalls, fail_at, error);
      HostDrives drives(&host, work_fd_, MakeEnvironment(variables));
      int before = CountOpenDescriptors();
      int depth = drives.CurrentDirectoryDepth();
      EXPECT_EQ(CountOpenDescriptors(), before) << error << " at " << fail_at;
      if (!host.fired()) {
        EXPECT_EQ(depth, 3) << error;
        EXPECT_GT(fail_at, 2u) << error;
        break;
      }
      EXPECT_EQ(depth, error == EINTR ? 3 : 0) << error << " at " << fail_at;
    }
  }
}

TEST_F(CurrentDirectoryDepthTest, UnopenableWorkingDirectoryLiesNoLevelBelowTheRoot) {
  FaultHost host;
  HostDrives drives(&host, -ENOENT, MakeEnvironment({}));
  EXPECT_EQ(drives.CurrentDirectoryDepth(), 0);
}

}  // namespace
}  // namespace kordelan
