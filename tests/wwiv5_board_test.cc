// Boards as they are installed today: a WWIV 5 board on Linux, run with its
// data directory named and each area's files in the area's own directory,
// and the real 42-area DIRS.DAT, whose absolute paths a host seam re-roots
// under the fixture.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "hostfs/host.h"

namespace kordelan::testing {
namespace {

const std::string kRun = "Sorting... Updating sizes... Writing report... Done.\r\n";

// A report line of the listing: name, size, date, download count, uploader.
std::string Line(const std::string& name, const std::string& size, const std::string& uploader) {
  return name + " " + std::string(8 - size.size(), ' ') + size + "  01/01/26" + "    0 " + uploader;
}

TEST(Wwiv5Board, RunsWithItsDataDirectoryAndEachAreasOwnDirectory) {
  BoardFixture board;
  // Its data directory and files in small letters, its area paths relative
  // and absolute, and CHAIN.TXT only in a node's directory, with LF line ends.
  board.WriteFile("data/dirs.dat",
                  AreaListBytes({{"Sysop Area", "sysop", "dloads/sysop/"},
                                 {"Uploads", "uploads", board.Path("dloads/uploads")}}));
  board.WriteFile("data/sysop.dir",
                  DatabaseBytes({Record("UTIL    .ZIP", "01/01/26", "SYSOP #1", 0, 1),
                                 Record("ALPHA   .ZIP", "01/01/26", "SYSOP #1", 0, 2)}));
  board.WriteFile("data/uploads.dir",
                  DatabaseBytes({Record("NEWFILE .TXT", "01/01/26", "NEW USER #9", 0, 3),
                                 Record("GONE    .ZIP", "01/01/26", "OLD USER #4", 0, 7)}));
  board.WriteFile("dloads/sysop/util.zip", std::string(300, 'u'));
  board.WriteFile("dloads/sysop/alpha.zip", std::string(10, 'a'));
  board.WriteFile("dloads/uploads/newfile.txt", std::string(42, 'n'));
  board.WriteFile("temp/1/chain.txt", "1\nSYSOP\n\n/home/bbs/wwiv/data\n");

  RunResult run = board.Run({"--data-dir=data", "--area-paths", "/R=FILES.TXT"});

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(WithSummaryTimeZero(run.console),
            kBanner + "Reading data/DIRS.DAT...\r\n\r\n" + "Reading sysop.DIR... " + kRun +
                "Reading uploads.DIR... " + kRun + ClosingSummary(2, 0, 4, 4, 3));
  EXPECT_EQ(board.ReadFile("data/sysop.dir"),
            DatabaseBytes({Record("ALPHA   .ZIP", "01/01/26", "SYSOP #1", 0, 10),
                           Record("UTIL    .ZIP", "01/01/26", "SYSOP #1", 0, 300)}));
  EXPECT_EQ(board.ReadFile("data/uploads.dir"),
            DatabaseBytes({Record("GONE    .ZIP", "01/01/26", "OLD USER #4", 0, 7),
                           Record("NEWFILE .TXT", "01/01/26", "NEW USER #9", 0, 42)}));
  EXPECT_EQ(board.ReadFile("FILES.TXT"),
            ReportBlock("Sysop Area", {Line("ALPHA   .ZIP", "10", "SYSOP #1"),
                                       Line("UTIL    .ZIP", "300", "SYSOP #1")}) +
                ReportBlock("Uploads", {Line("GONE    .ZIP", "7", "OLD USER #4"),
                                        Line("NEWFILE .TXT", "42", "NEW USER #9")}));
  EXPECT_FALSE(board.Exists("data/KORDELAN.JNL"));
}

// A host that serves every absolute path under `prefix` from the same path
// below `root`, so that a board's absolute paths can stand in a fixture.
class ReRootingHost : public Host {
 public:
  ReRootingHost(std::string prefix, std::string root)
      : prefix_(std::move(prefix)), root_(std::move(root)) {}
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    std::string path = name;
    if (dir_fd == AT_FDCWD && path.rfind(prefix_, 0) == 0) path = root_ + path;
    return Host::OpenAt(dir_fd, path.c_str(), flags, mode);
  }

 private:
  std::string prefix_;
  std::string root_;
};

TEST(Wwiv5Board, TheReal42AreaListFindsEachAreasFilesWhereItsPathSays) {
  const std::string dirs_dat = RealBoardFile("dirs.dat");
  BoardFixture board;
  board.WriteFile("data/dirs.dat", dirs_dat);
  // Four of its areas have a database: two by relative paths, two by
  // absolute ones (one the parent of another's directory).
  const std::string dloads = "home/xenos/alcove/C:/WWIV/DLOADS/";
  struct {
    std::string area;
    std::string file_dir;  // where the area's one file lies in the fixture
  } areas[] = {
      {"inbound", dloads + "inbound"},
      {"LINUX", dloads},
      {"SYSOP", "dloads/sysop"},
      {"WWIVSTUF", "dloads/wwiv"},
  };
  int length = 10;
  for (const auto& a : areas) {
    board.WriteFile("data/" + a.area + ".dir",
                    DatabaseBytes({Record("FILE    .ZIP", "01/01/26", "SYSOP #1", 0, 1)}));
    board.WriteFile(a.file_dir + "/file.zip", std::string(static_cast<size_t>(length++), 'f'));
  }
  ReRootingHost host("/home/xenos/", board.root());

  RunResult run = board.RunInProcess({"--data-dir=data", "--area-paths", "/NOSORT"}, &host);

  std::string expected = kBanner + "Reading data/DIRS.DAT...\r\n\r\n";
  int done = 0;
  int skipped = 0;
  for (size_t at = 0; at < dirs_dat.size(); at += kAreaRecordSize) {
    std::string name = dirs_dat.substr(at + kDirNameOffset, kDirNameWidth);
    name.resize(name.find('\0'));
    bool has_database = false;
    for (const auto& a : areas) has_database = has_database || a.area == name;
    expected += has_database ? "Reading " + name + ".DIR... Updating sizes... Done.\r\n"
                             : "ERROR - Unable to open " + name + ".DIR!\r\n";
    ++(has_database ? done : skipped);
  }
  // Each area done holds one record, whose size each file changes.
  EXPECT_EQ(run.console, expected + ClosingSummary(done, skipped, done, 0, done));
  length = 10;
  for (const auto& a : areas) {
    EXPECT_EQ(board.ReadFile("data/" + a.area + ".dir"),
              DatabaseBytes({Record("FILE    .ZIP", "01/01/26", "SYSOP #1", 0, length++)}))
        << a.area;
  }
}

// Refuses the opens the host refuses to a user who may not read a file or
// a directory (mode 000, another user's): of a directory whose path holds
// `directory`, or of the file `file` itself.
class RefusingOpens : public Host {
 public:
  static RefusingOpens Directory(std::string path) { return RefusingOpens(std::move(path), ""); }
  static RefusingOpens File(std::string name) { return RefusingOpens("", std::move(name)); }
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    const bool is_directory = (flags & O_DIRECTORY) != 0;
    if (is_directory && !directory_.empty() &&
        std::string(name).find(directory_) != std::string::npos) {
      return -EACCES;
    }
    if (!is_directory && !file_.empty() && file_ == name) return -EACCES;
    return Host::OpenAt(dir_fd, name, flags, mode);
  }

 private:
  RefusingOpens(std::string directory, std::string file)
      : directory_(std::move(directory)), file_(std::move(file)) {}
  const std::string directory_;
  const std::string file_;
};

TEST(Wwiv5Board, AnAreaDirectoryThatCannotBeReadIsNoMissingDirectory) {
  BoardFixture board;
  BuildWwiv5Board(board);
  RefusingOpens host = RefusingOpens::Directory("dloads/sysop");
  RunResult run =
      board.RunInProcess({"--data-dir=data", "--area-paths", "--missing", "/NOSORT"}, &host);
  EXPECT_EQ(run.console,
            kBanner +
                "Reading data/DIRS.DAT...\r\n\r\n"
                "Reading sysop.DIR... Updating sizes... Sizes kept: directory 'dloads/sysop/' "
                "could not be read. Done.\r\n"
                "sysop.DIR: directory 'dloads/sysop/' could not be read; its files were not "
                "looked up\r\n"
                "Missing: 0 files in 0 areas\r\n" +
                ClosingSummary(1, 0, 2, 0, 0));
  EXPECT_EQ(run.exit_code, 1);  // a failure, which a missing directory is not
}

TEST(Wwiv5Board, AFileThatCannotBeReadKeepsItsSizeAndCostsNoArea) {
  BoardFixture board;
  BuildWwiv5Board(board);
  const std::string before = board.ReadFile("data/sysop.dir");
  RefusingOpens host = RefusingOpens::File("util.zip");
  RunResult run =
      board.RunInProcess({"--data-dir=data", "--area-paths", "--missing", "/NOSORT"}, &host);
  EXPECT_EQ(run.console, kBanner +
                             "Reading data/DIRS.DAT...\r\n\r\n"
                             "Reading sysop.DIR... Updating sizes... Done.\r\n"
                             "sysop.DIR: 'UTIL    .ZIP' unreadable as dloads/sysop/UTIL.ZIP; its "
                             "size is kept\r\n"
                             "sysop.DIR: 'ALPHA   .ZIP' not found as dloads/sysop/ALPHA.ZIP\r\n"
                             "sysop.DIR: 2 of 2 files missing\r\n"
                             "Missing: 2 files in 1 areas\r\n" +
                             ClosingSummary(1, 0, 2, 0, 0));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(RecordsOf(board.ReadFile("data/sysop.dir"))[0], RecordsOf(before)[0]);
}

// Refuses to list one directory, which can still be searched, as the host
// does for one of mode 111 that the run's user does not own.
class UnlistableDirectory : public Host {
 public:
  explicit UnlistableDirectory(std::string path) : path_(std::move(path)) {}
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    int fd = Host::OpenAt(dir_fd, name, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY) != 0 &&
        std::string(name).find(path_) != std::string::npos) {
      refused_ = fd;
    }
    return fd;
  }
  int ReadDirectory(int dir_fd, std::vector<std::string>* names,
                    std::vector<bool>* regular) override {
    if (dir_fd == refused_) return -EACCES;
    return Host::ReadDirectory(dir_fd, names, regular);
  }

 private:
  const std::string path_;
  int refused_ = -1;
};

TEST(Wwiv5Board, AnAreaDirectoryThatCannotBeListedStillFindsExactSpellings) {
  BoardFixture board;
  BuildWwiv5Board(board);
  board.WriteFile("dloads/sysop/UTIL.ZIP", std::string(300, 'u'));  // as the record spells it
  ::unlink(board.Path("dloads/sysop/util.zip").c_str());
  UnlistableDirectory host("dloads/sysop");
  RunResult run =
      board.RunInProcess({"--data-dir=data", "--area-paths", "--missing", "/NOSORT"}, &host);
  // ALPHA.ZIP is not there under its exact spelling, and no other can be
  // looked for: its record keeps its size, and the area goes on.
  EXPECT_EQ(run.console, kBanner +
                             "Reading data/DIRS.DAT...\r\n\r\n"
                             "Reading sysop.DIR... Updating sizes... Listing of 'dloads/sysop/' "
                             "could not be read: only exact spellings found. Done.\r\n"
                             "sysop.DIR: 'ALPHA   .ZIP' unreadable as dloads/sysop/ALPHA.ZIP; its "
                             "size is kept\r\n"
                             "sysop.DIR: 1 of 2 files missing\r\n"
                             "Missing: 1 files in 1 areas\r\n" +
                             ClosingSummary(1, 0, 2, 0, 1));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FileSize(RecordsOf(board.ReadFile("data/sysop.dir"))[0]), 300);
}

}  // namespace
}  // namespace kordelan::testing
