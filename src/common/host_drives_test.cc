// Tests of the board's drives on the host: which drives exist, and where
// their roots are.
#include "common/host_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/fault_host.h"

namespace kordelan {
namespace {

using Variables = std::map<std::string, std::string>;

VariableReader ReaderOf(Variables variables) {
  return [variables](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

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
      {'X', true, tree / "x"},
      {'Y', false, tree / "plain"},
      {'Z', false, tree / "absent"},
      {'Q', false, std::nullopt},  // not set
      {'E', false, std::nullopt},  // set to the empty text: as if not set
      {'C', true, "/"},            // not set: the host's root
      {'1', false, std::nullopt},
      {'x', false, std::nullopt},  // drive letters are capitals by now
  };
  for (const auto& c : cases) {
    FaultHost host;
    HostDrives drives(&host, 0, ReaderOf(variables));
    EXPECT_EQ(drives.DriveRoot(c.drive), c.root) << c.drive;
    EXPECT_EQ(drives.DriveExists(c.drive), c.exists) << c.drive;
  }
}

}  // namespace
}  // namespace kordelan
