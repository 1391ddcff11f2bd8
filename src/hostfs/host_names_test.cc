// Tests of DOS names on the host: finding host files without regard to case,
// creating them in capitals, the conditions that host errors become, and the
// directory cache with the cost of lookups in a large directory. Expanding
// names is tested beside the parser, in dos_names_test.cc.
#include "hostfs/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostfs/conditions.h"
#include "support/condition_of.h"
#include "support/environment.h"
#include "support/fault_host.h"
#include "support/open_descriptors.h"

namespace kordelan {
namespace {

using Environment = std::map<std::string, std::string>;

// Creates the file or replaces its content. A fatal assertion in a void helper leaves just the
// helper, so after a failure here the failure is recorded and the calling test runs on.
void WriteFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

// The parent must be there already, and a directory that exists fails the assertion; fixtures
// therefore make a directory before anything inside it.
void MakeDirectory(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// Reads with pread from offset 0, so the result does not depend on the descriptor's file position
// and leaves it unchanged. A read error ends the loop just as the end of the file does: a
// descriptor that cannot be read gives an empty string.
std::string ReadAll(int fd) {
  std::string content;
  char buffer[256];
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    content.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
  return content;
}

// The text given for a file that cannot be opened keeps it apart from an empty file, which gives
// "". A check that a file was left alone thus fails when the file has gone.
std::string ReadPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string content = ReadAll(fd);
  ::close(fd);
  return content;
}

// The names come back in the spelling the host holds, so a test can tell NEWFILE.TXT from
// newfile.txt. The iterator leaves out the entries . and .., and the set makes the comparison
// independent of the order in which the host lists them.
std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Sets the modification time of a directory far into the past, so that any
// later change to it is seen however coarse the file system's clock is.
void AgeDirectory(const std::string& path) {
  // The pair holds the access time and the modification time, in this order. Call this after the
  // last change to the directory, because each entry made or removed sets the modification time to
  // the present again.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A directory under /tmp that is removed with everything in it.
class TempDirectory {
 public:
  // mkdtemp writes the chosen name over the X characters, which is why the pattern is a local
  // array and not a pointer to a literal. When it fails, path_ stays empty and the destructor then
  // removes nothing.
  TempDirectory() {
    char pattern[] = "/tmp/host_names_test_XXXXXX";
    char* made = ::mkdtemp(pattern);
    if (made != nullptr) path_ = made;
  }
  ~TempDirectory() {
    // The overload that takes an error code reports a failed removal there instead of throwing,
    // and an exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A descriptor of a directory, closed at the end of the test.
class OpenDirectory {
 public:
  // HostNames borrows this descriptor and does not close it. Declare the object after the
  // TempDirectory and before the HostNames that uses it: destruction runs in reverse, so the
  // descriptor outlives its user and is closed before the directory is removed.
  explicit OpenDirectory(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Gives test labels a readable purpose. The switch has no default, so a compiler that checks
// enumerations can warn when a purpose is added without a name here.
const char* PurposeName(OpenPurpose purpose) {
  switch (purpose) {
    case OpenPurpose::Read: return "Read";
    case OpenPurpose::Write: return "Write";
    case OpenPurpose::ReadWrite: return "ReadWrite";
    case OpenPurpose::ReadWriteExisting: return "ReadWriteExisting";
  }
  return "?";
}

// Expands then opens; the expansion must succeed.
int Open(HostNames* names, const std::string& name, OpenPurpose purpose, OpenedFile* opened) {
  // A name that does not expand gives -1 and fails the test at once, leaving `opened` as it was.
  // On success the caller owns the descriptor in `opened` and has to close it.
  ExpandedPath path;
  int condition = names->ExpandPath(name, &path).condition;
  EXPECT_EQ(condition, 0) << name;
  if (condition != 0) return -1;
  return names->OpenFile(path, purpose, opened).condition;
}

// --- Expansion -------------------------------------------------------------

TEST(ExpandPathTest, MovedCurrentDriveStillResolvesRelativeNamesFromTheWorkingDirectory) {
  // Just the expansion is checked and no file is opened. The relative name foo gets the text
  // C:\FOO although the environment moves drive C: to a root that is not there.
  FaultHost host;
  HostNames names(&host, AT_FDCWD, MakeEnvironment({{"KORDELAN_DRIVE_C", "/nonexistent-root"}}));
  ExpandedPath path;
  EXPECT_EQ(names.ExpandPath("foo", &path), 0);
  EXPECT_EQ(path.text, "C:\\FOO");
}

// --- Opening ---------------------------------------------------------------

// A board-like tree: root/ is drive C:, root/work/ the working directory one
// level below it, root/drivex/ drive X:.
class OpenFileTest : public ::testing::Test {
 protected:
  // Builds the tree in an order where each directory precedes its contents. Most spellings differ
  // from the capitals a DOS name expands to, so finding them takes a match without regard to case.
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    WriteFile(temp_ / "up.txt", "up");
    MakeDirectory(temp_ / "drivex");
    WriteFile(temp_ / "drivex/inx.txt", "x");
    MakeDirectory(work());
    WriteFile(work() + "/readme.txt", "lower");
    WriteFile(work() + "/EXACT.TXT", "exact");
    // These two names differ in case alone, so the tree needs a file system that tells case apart;
    // on another one the second write would replace the first file's content.
    MakeDirectory(work() + "/twin");
    WriteFile(work() + "/twin/README.TXT", "capital");
    WriteFile(work() + "/twin/readme.txt", "lower");
    // Neither entry is spelled in capitals, so byte order decides: 'R' (0x52) comes before 'r'
    // (0x72) and Readme.txt wins. It is written second, so a lookup that took the first file
    // created would give the content "lower" and fail.
    MakeDirectory(work() + "/order");
    WriteFile(work() + "/order/readme.txt", "lower");
    WriteFile(work() + "/order/Readme.txt", "mixed");
    WriteFile(work() + "/a", "a");
    WriteFile(work() + "/notes.text", "notes");
    WriteFile(work() + "/longfilename", "long");
    // Both the long name and its 8.3 form exist here: the twelve letters of longfilename split
    // into LONGFILE and NAM. Looking up longfilename must give "long", which shows that the name
    // as written is tried before the shortened one.
    MakeDirectory(work() + "/both");
    WriteFile(work() + "/both/longfilename", "long");
    WriteFile(work() + "/both/LONGFILE.NAM", "short");
    // The long spelling is absent here, so longfilename can be found through its 8.3 form alone.
    MakeDirectory(work() + "/short");
    WriteFile(work() + "/short/longfile.nam", "short");
    MakeDirectory(work() + "/longdirname");
    WriteFile(work() + "/longdirname/f.txt", "deep");
    WriteFile(work() + "/plain.dat", "plain");
    MakeDirectory(work() + "/data");
    WriteFile(work() + "/data/a.dir", "dir");
    // Nothing holds the other end of this pipe, so opening it for reading without O_NONBLOCK would
    // wait for a writer and hang the test.
    ASSERT_EQ(::mkfifo((work() + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("readme.txt", (work() + "/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("data", (work() + "/datalink").c_str()), 0);
    // The target does not exist, and an ordinary open with O_CREAT would follow the link and
    // create it. The test checks afterwards that nowhere.txt has not appeared.
    ASSERT_EQ(::symlink("nowhere.txt", (work() + "/DANGLING.TXT").c_str()), 0);
    // A link to itself makes the host answer ELOOP, both for the link as a file and for a path
    // that goes through it.
    ASSERT_EQ(::symlink("loop", (work() + "/loop").c_str()), 0);
    // The fixture owns this descriptor. HostNames walks from it without closing it, so it has to
    // stay open until names_ is gone.
    work_fd_ = ::open(work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(work_fd_, 0);
    names_ = std::make_unique<HostNames>(&host_, work_fd_, MakeEnvironment(environment()));
  }
  void TearDown() override {
    // The object that uses the descriptor goes first and the descriptor after it, so names_ does
    // not at any time hold a closed descriptor number.
    names_.reset();
    if (work_fd_ >= 0) ::close(work_fd_);
  }

  std::string work() const { return temp_ / "work"; }
  Environment environment() const {
    return {{"KORDELAN_DRIVE_C", temp_.path()}, {"KORDELAN_DRIVE_X", temp_ / "drivex"}};
  }

  TempDirectory temp_;
  FaultHost host_;
  int work_fd_ = -1;
  std::unique_ptr<HostNames> names_;
};

TEST_F(OpenFileTest, FindsFilesWithoutRegardToCaseOrGivesTheirCondition) {
  struct {
    std::string name;
    OpenPurpose purpose;
    int condition;
    std::string content;
  } cases[] = {
      {"README.TXT", OpenPurpose::Read, 0, "lower"},
      {"readme.txt", OpenPurpose::Read, 0, "lower"},
      {"ReadMe.Txt", OpenPurpose::ReadWrite, 0, "lower"},
      {"readme.txt", OpenPurpose::Write, 0, "lower"},
      {"exact.txt", OpenPurpose::ReadWriteExisting, 0, "exact"},
      // Case twins: the capital spelling wins, else the first in byte order.
      {"twin\\readme.txt", OpenPurpose::Read, 0, "capital"},
      {"twin\\readme.txt", OpenPurpose::ReadWrite, 0, "capital"},
      {"order\\README.TXT", OpenPurpose::Read, 0, "mixed"},
      {"order\\readme.txt", OpenPurpose::ReadWriteExisting, 0, "mixed"},
      // An empty extension is no part of the host name.
      {"A.", OpenPurpose::Read, 0, "a"},
      {"a", OpenPurpose::Read, 0, "a"},
      // A shortened name is looked for as written first, then as 8.3.
      {"notes.text", OpenPurpose::Read, 0, "notes"},
      {"notes.tex", OpenPurpose::Read, kFileNotFound, ""},
      {"longfilename", OpenPurpose::Read, 0, "long"},
      {"both\\longfilename", OpenPurpose::Read, 0, "long"},
      {"both\\longfile.nam", OpenPurpose::Read, 0, "short"},
      {"short\\longfilename", OpenPurpose::ReadWriteExisting, 0, "short"},
      {"longdirname\\f.txt", OpenPurpose::Read, 0, "deep"},
      {"Data/A.Dir", OpenPurpose::Read, 0, "dir"},
      // Drives and climbing out of the working directory.
      {"..\\up.txt", OpenPurpose::Read, 0, "up"},
      {"C:\\UP.TXT", OpenPurpose::Read, 0, "up"},
      {"c:\\work\\twin\\readme.txt", OpenPurpose::Read, 0, "capital"},
      {"x:inx.txt", OpenPurpose::Read, 0, "x"},
      {"X:\\INX.TXT", OpenPurpose::ReadWrite, 0, "x"},
      {"q:\\foo", OpenPurpose::Read, kPathNotFound, ""},
      {"q:\\foo", OpenPurpose::Write, kPathNotFound, ""},
      {"q:\\", OpenPurpose::Read, kPathNotFound, ""},
      // Directories on the way that are missing or not directories.
      {"plain.dat\\x.txt", OpenPurpose::Read, kPathNotFound, ""},
      {"nodir\\x.txt", OpenPurpose::Read, kPathNotFound, ""},
      {"nodir\\x.txt", OpenPurpose::Write, kPathNotFound, ""},
      {"nodir\\", OpenPurpose::Read, kPathNotFound, ""},
      {"data\\\\a.dir", OpenPurpose::Read, kPathNotFound, ""},
      {"missing.txt", OpenPurpose::Read, kFileNotFound, ""},
      {"missing.txt", OpenPurpose::ReadWriteExisting, kFileNotFound, ""},
      // Directories and other files that are not regular.
      {"data", OpenPurpose::Read, kPathFileAccessError, ""},
      {"data", OpenPurpose::Write, kPathFileAccessError, ""},
      {"data", OpenPurpose::ReadWrite, kPathFileAccessError, ""},
      {"data\\", OpenPurpose::Read, kPathFileAccessError, ""},
      {"data\\", OpenPurpose::Write, kPathFileAccessError, ""},
      {".", OpenPurpose::Read, kPathFileAccessError, ""},
      {"C:", OpenPurpose::Read, kPathFileAccessError, ""},
      {"twin\\..", OpenPurpose::Read, kPathFileAccessError, ""},
      {"pipe", OpenPurpose::Read, kPathFileAccessError, ""},
      {"pipe", OpenPurpose::Write, kPathFileAccessError, ""},
      {"pipe", OpenPurpose::ReadWrite, kPathFileAccessError, ""},
      // Symbolic links are followed; one that leads nowhere is never
      // written through.
      {"LINK.TXT", OpenPurpose::Read, 0, "lower"},
      {"datalink\\a.dir", OpenPurpose::Read, 0, "dir"},
      {"dangling.txt", OpenPurpose::Read, kFileNotFound, ""},
      {"dangling.txt", OpenPurpose::Write, kTooManyFiles, ""},
      {"dangling.txt", OpenPurpose::ReadWrite, kPathFileAccessError, ""},
      {"loop", OpenPurpose::Read, kPathNotFound, ""},
      {"loop\\x", OpenPurpose::Read, kPathNotFound, ""},
  };
  for (const auto& c : cases) {
    std::string label = c.name + " " + PurposeName(c.purpose);
    // Counted before each open and compared after it, so a directory descriptor left over from the
    // walk is noticed on success and on failure alike.
    int before = CountOpenDescriptors();
    OpenedFile opened;
    int condition = Open(names_.get(), c.name, c.purpose, &opened);
    EXPECT_EQ(condition, c.condition) << label;
    if (condition == 0) {
      // The size is checked for Write too: readme.txt opened for writing must still report the 5
      // bytes of "lower", so the open did not empty it.
      EXPECT_EQ(opened.length, static_cast<int64_t>(c.content.size())) << label;
      EXPECT_TRUE(opened.writable) << label;
      // A write-only descriptor cannot be read: ReadAll would give "" for it and the comparison
      // would fail.
      if (c.purpose != OpenPurpose::Write) {
        EXPECT_EQ(ReadAll(opened.fd), c.content) << label;
      }
      ::close(opened.fd);
    } else {
      EXPECT_EQ(opened.fd, -1) << label;
    }
    EXPECT_EQ(CountOpenDescriptors(), before) << label;
  }
  // Nothing was created or emptied along the way.
  EXPECT_EQ(ReadPath(work() + "/readme.txt"), "lower");
  // The name is sought in capitals because that is the spelling a creation would have used. One of
  // the cases opens missing.txt with ReadWriteExisting, which must not create it.
  EXPECT_EQ(Entries(work()).count("MISSING.TXT"), 0u);
  EXPECT_EQ(Entries(work()).count("nowhere.txt"), 0u);
}

// A descriptor stays usable after its directory is removed, but the directory has no entries and
// takes no new ones. Reading a.txt therefore finds no file (kFileNotFound), while creating it
// fails in the host for want of the directory (kPathNotFound), as does a walk into sub.
TEST_F(OpenFileTest, RemovedWorkingDirectoryFindsNothingAndCreatesNothing) {
  MakeDirectory(work() + "/gone");
  int gone_fd = ::open((work() + "/gone").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(gone_fd, 0);
  ASSERT_EQ(::rmdir((work() + "/gone").c_str()), 0);
  // The environment can be empty, because each name in the table is relative and starts from the
  // descriptor.
  HostNames names(&host_, gone_fd, MakeEnvironment({}));
  struct {
    std::string name;
    OpenPurpose purpose;
    int condition;
  } cases[] = {
      {"a.txt", OpenPurpose::Read, kFileNotFound},
      {"a.txt", OpenPurpose::Write, kPathNotFound},
      {"a.txt", OpenPurpose::ReadWrite, kPathNotFound},
      {"sub\\a.txt", OpenPurpose::Read, kPathNotFound},
  };
  for (const auto& c : cases) {
    OpenedFile opened;
    EXPECT_EQ(Open(&names, c.name, c.purpose, &opened), c.condition)
        << c.name << " " << PurposeName(c.purpose);
  }
  ::close(gone_fd);
}

// The error kept in place of a descriptor comes out when a relative name needs the directory.
// ENOENT then gives kPathNotFound even to a read, where a missing file in an open directory would
// give kFileNotFound. The last case starts at the root of C: and succeeds in spite of the same
// error.
TEST(WorkingDirectoryTest, UnopenableWorkingDirectoryGivesItsConditionToRelativeNames) {
  TempDirectory temp;
  WriteFile(temp / "ROOT.TXT", "root");
  struct {
    int working_error;
    std::string name;
    OpenPurpose purpose;
    int condition;
  } cases[] = {
      {ENOENT, "a.txt", OpenPurpose::Read, kPathNotFound},
      {ENOENT, "a.txt", OpenPurpose::Write, kPathNotFound},
      {EACCES, "data\\a.txt", OpenPurpose::Read, kPathFileAccessError},
      {EIO, "a.txt", OpenPurpose::ReadWrite, kDeviceIoError},
      {EMFILE, "a.txt", OpenPurpose::Write, kTooManyFiles},
      {ENOENT, "c:\\root.txt", OpenPurpose::Read, 0},
  };
  for (const auto& c : cases) {
    FaultHost host;
    // The constructor tells an error from a descriptor by its sign, so the errno value is passed
    // negated.
    HostNames names(&host, -c.working_error, MakeEnvironment({{"KORDELAN_DRIVE_C", temp.path()}}));
    OpenedFile opened;
    EXPECT_EQ(Open(&names, c.name, c.purpose, &opened), c.condition)
        << c.name << " " << c.working_error;
    if (opened.fd >= 0) ::close(opened.fd);
  }
}

// Traces the 8.3 rule for new files: abcdefghij has no dot and splits after eight characters into
// ABCDEFGH.IJ, report.text keeps three characters of its extension as REPORT.TEX, and made. loses
// its empty extension and becomes MADE.
TEST(CreateFileTest, CreatesMissingFilesInCapitalsUnderTheirShortName) {
  // The mask can be read only by setting it, so it is set to 0 for a moment and put back by the
  // next call.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct {
    std::string name;
    OpenPurpose purpose;
    int condition;
    std::string created;  // the host entry made, "" for none
  } cases[] = {
      {"newfile.txt", OpenPurpose::Write, 0, "NEWFILE.TXT"},
      {"abcdefghij", OpenPurpose::Write, 0, "ABCDEFGH.IJ"},
      {"made.", OpenPurpose::ReadWrite, 0, "MADE"},
      {"report.text", OpenPurpose::ReadWrite, 0, "REPORT.TEX"},
      {"absent.dat", OpenPurpose::ReadWriteExisting, kFileNotFound, ""},
      {"absent.dat", OpenPurpose::Read, kFileNotFound, ""},
  };
  for (const auto& c : cases) {
    std::string label = c.name + " " + PurposeName(c.purpose);
    // Each case has a fresh directory, so a file made by one cannot be found by the next.
    TempDirectory temp;
    WriteFile(temp / "other.txt", "other");
    OpenDirectory work(temp.path());
    FaultHost host;
    HostNames names(&host, work.fd(), MakeEnvironment({}));
    OpenedFile opened;
    EXPECT_EQ(Open(&names, c.name, c.purpose, &opened), c.condition) << label;
    // The full set of entries is compared and not just the new name, so a second file under
    // another spelling or a change to other.txt's name would fail the case as well.
    std::set<std::string> expected = {"other.txt"};
    if (!c.created.empty()) expected.insert(c.created);
    EXPECT_EQ(Entries(temp.path()), expected) << label;
    // The checks below need an open descriptor, which a refused case does not have.
    if (c.condition != 0) continue;
    EXPECT_EQ(opened.length, 0) << label;
    EXPECT_TRUE(opened.writable) << label;
    struct stat info;
    ASSERT_EQ(::fstat(opened.fd, &info), 0) << label;
    // The file is asked for with mode 0666 and the process's mask takes bits away: a mask of 022
    // leaves 0644. Working it out from the mask keeps the test independent of the user's setting.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << label;
    ::close(opened.fd);
    // Found again by any spelling of its name.
    ASSERT_EQ(Open(&names, c.name, OpenPurpose::Read, &opened), 0) << label;
    ::close(opened.fd);
  }
}

// Write leaves truncation to its caller, so the open reports the 11 bytes of "old content" and the
// file still holds them after the close. The entry also keeps its lower-case spelling, with no
// REPORT.TXT made beside it.
TEST(CreateFileTest, WriteOpenKeepsTheOldContent) {
  TempDirectory temp;
  WriteFile(temp / "report.txt", "old content");
  OpenDirectory work(temp.path());
  FaultHost host;
  HostNames names(&host, work.fd(), MakeEnvironment({}));
  OpenedFile opened;
  ASSERT_EQ(Open(&names, "REPORT.TXT", OpenPurpose::Write, &opened), 0);
  EXPECT_EQ(opened.length, 11);
  ::close(opened.fd);
  EXPECT_EQ(ReadPath(temp / "report.txt"), "old content");
  EXPECT_EQ(Entries(temp.path()), (std::set<std::string>{"report.txt"}));
}

// Records every open; can create the file itself just before the run's own
// exclusive creation, as another process might.
class RecordingHost : public FaultHost {
 public:
  struct Call {
    std::string name;
    int flags;
    mode_t mode;
  };
  // The call is recorded first, then the rival file is made, then the call goes on to the real
  // open. In this order an exclusive creation meets a file that the lookup before it could not
  // have seen.
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    calls.push_back({name, flags, mode});
    if ((flags & O_CREAT) != 0 && !race_content.empty()) {
      // Goes straight to the system and past this host, so the rival's own creation is not
      // recorded and does not count among the run's.
      int fd = ::openat(dir_fd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) {
        (void)!::write(fd, race_content.data(), race_content.size());
        ::close(fd);
      }
      // Emptying the content limits the race to the first creation. An empty race_content from the
      // start means that no rival appears.
      race_content.clear();
    }
    return FaultHost::OpenAt(dir_fd, name, flags, mode);
  }
  std::vector<Call> calls;
  std::string race_content;
};

// With a rival, the exclusive creation fails with EEXIST and the run must open the file that is
// now there. The length of 6 for "theirs" shows that it got the rival's file with its content;
// without a rival the length is 0.
TEST(CreateFileTest, CreatesExclusivelyAndOpensAFileThatAppearedMeanwhile) {
  struct {
    OpenPurpose purpose;
    std::string race;  // content another process writes just before the creation
  } cases[] = {
      {OpenPurpose::Write, ""},
      {OpenPurpose::ReadWrite, ""},
      {OpenPurpose::Write, "theirs"},
      {OpenPurpose::ReadWrite, "theirs"},
  };
  for (const auto& c : cases) {
    std::string label = std::string(PurposeName(c.purpose)) + " race=" + c.race;
    TempDirectory temp;
    OpenDirectory work(temp.path());
    RecordingHost host;
    host.race_content = c.race;
    HostNames names(&host, work.fd(), MakeEnvironment({}));
    OpenedFile opened;
    ASSERT_EQ(Open(&names, "new.txt", c.purpose, &opened), 0) << label;
    EXPECT_EQ(opened.length, static_cast<int64_t>(c.race.size())) << label;
    ::close(opened.fd);
    EXPECT_EQ(ReadPath(temp / "NEW.TXT"), c.race) << label;
    EXPECT_EQ(Entries(temp.path()), (std::set<std::string>{"NEW.TXT"})) << label;
    // One creation is expected in the race as well: after EEXIST the file is opened as an existing
    // one, without O_CREAT. O_EXCL is checked because without it the run would take the rival's
    // file for one it had made.
    int creates = 0;
    for (const auto& call : host.calls) {
      if ((call.flags & O_CREAT) == 0) continue;
      ++creates;
      EXPECT_EQ(call.name, "NEW.TXT") << label;
      EXPECT_EQ(call.flags & O_EXCL, O_EXCL) << label;
      EXPECT_EQ(call.mode, 0666u) << label;
    }
    EXPECT_EQ(creates, 1) << label;
  }
}

// Uses its own recording host over the fixture's tree and looks at the flags of each call,
// whatever the open returned. The names cover a regular file, a pipe, a file below a subdirectory
// and a file that is created on the way.
TEST_F(OpenFileTest, FileOpensNeverBlockNorTakeATerminal) {
  RecordingHost host;
  HostNames names(&host, work_fd_, MakeEnvironment(environment()));
  const char* opened_names[] = {"readme.txt", "pipe", "data\\a.dir", "new.txt"};
  const OpenPurpose purposes[] = {OpenPurpose::Read, OpenPurpose::Write, OpenPurpose::ReadWrite};
  for (const char* name : opened_names) {
    for (OpenPurpose purpose : purposes) {
      OpenedFile opened;
      // The condition is not checked, since the pipe is refused for each purpose; what matters is
      // the flags used in trying. A successful open is closed so that descriptors do not pile up.
      if (Open(&names, name, purpose, &opened) == 0) ::close(opened.fd);
    }
  }
  int file_opens = 0;
  for (const auto& call : host.calls) {
    // Opens of directories are left out: the two flags are required of file opens alone.
    if ((call.flags & O_DIRECTORY) != 0) continue;
    ++file_opens;
    EXPECT_EQ(call.flags & (O_NONBLOCK | O_NOCTTY), O_NONBLOCK | O_NOCTTY) << call.name;
  }
  // Guards against a loop that checked nothing. Three names that exist, with three purposes each,
  // give nine opens, and new.txt gives two more: its Read comes first and finds it missing, Write
  // creates it and ReadWrite opens it.
  EXPECT_GE(file_opens, 11);
}

// Refuses opens for the access modes in `refused` with `error`.
class RefusingHost : public FaultHost {
 public:
  RefusingHost(std::set<int> refused, int error) : refused_(std::move(refused)), error_(error) {}
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    // The access mode is taken out with O_ACCMODE and compared as a value, because O_RDONLY is 0
    // on Linux and cannot be tested as a bit. Directories are let through, so that refusing
    // O_RDONLY hits the file itself and not the way to it.
    if ((flags & O_DIRECTORY) == 0 && refused_.count(flags & O_ACCMODE) != 0) return -error_;
    return FaultHost::OpenAt(dir_fd, name, flags, mode);
  }

 private:
  std::set<int> refused_;
  int error_;
};

// An error that concerns writing (EROFS, EACCES, EPERM, ETXTBSY) lets a random open fall back to
// read-only and keeps the condition for a later write. EIO and ENOMEM end it with their own
// condition, although the host here would still grant a read-only open. Write has no fallback. A
// plain Read leaves `writable` true and `write_refusal` 0, so these two fields tell something
// about random opens alone.
TEST(RandomOpenTest, FallsBackToWriteOnlyThenReadOnlyAndRemembersWhy) {
  struct {
    std::set<int> refused;
    int error;
    OpenPurpose purpose;
    int condition;
    bool writable;
    int write_refusal;
  } cases[] = {
      {{O_RDWR, O_WRONLY}, EROFS, OpenPurpose::ReadWrite, 0, false, kPermissionDenied},
      {{O_RDWR, O_WRONLY}, EACCES, OpenPurpose::ReadWrite, 0, false, kPathFileAccessError},
      {{O_RDWR, O_WRONLY}, EPERM, OpenPurpose::ReadWriteExisting, 0, false, kPathFileAccessError},
      {{O_RDWR, O_WRONLY}, ETXTBSY, OpenPurpose::ReadWrite, 0, false, kPathFileAccessError},
      {{O_RDWR}, EACCES, OpenPurpose::ReadWrite, 0, true, 0},
      {{O_RDWR, O_WRONLY}, EIO, OpenPurpose::ReadWrite, kDeviceIoError, false, 0},
      {{O_RDWR, O_WRONLY}, ENOMEM, OpenPurpose::ReadWriteExisting, kOutOfMemory, false, 0},
      {{O_RDWR, O_WRONLY, O_RDONLY},
       EACCES,
       OpenPurpose::ReadWrite,
       kPathFileAccessError,
       false,
       0},
      {{O_RDWR, O_WRONLY, O_RDONLY}, EROFS, OpenPurpose::ReadWrite, kPermissionDenied, false, 0},
      {{O_RDWR, O_WRONLY}, EROFS, OpenPurpose::Write, kPermissionDenied, false, 0},
      {{O_RDWR, O_WRONLY}, EACCES, OpenPurpose::Write, kPathFileAccessError, false, 0},
      {{O_RDWR, O_WRONLY}, EROFS, OpenPurpose::Read, 0, true, 0},
  };
  for (const auto& c : cases) {
    std::string label = std::string(PurposeName(c.purpose)) + " errno " + std::to_string(c.error) +
                        " refusing " + std::to_string(c.refused.size());
    TempDirectory temp;
    WriteFile(temp / "dirs.dat", "records");
    OpenDirectory work(temp.path());
    // Each case has its own host, which refuses from the first open on, so nothing learned in an
    // earlier case can hide a refusal.
    RefusingHost host(c.refused, c.error);
    HostNames names(&host, work.fd(), MakeEnvironment({}));
    int before = CountOpenDescriptors();
    OpenedFile opened;
    ASSERT_EQ(Open(&names, "DIRS.DAT", c.purpose, &opened), c.condition) << label;
    if (c.condition == 0) {
      EXPECT_EQ(opened.writable, c.writable) << label;
      EXPECT_EQ(opened.write_refusal, c.write_refusal) << label;
      EXPECT_EQ(opened.length, 7) << label;
      ::close(opened.fd);
    }
    EXPECT_EQ(CountOpenDescriptors(), before) << label;
    EXPECT_EQ(ReadPath(temp / "dirs.dat"), "records") << label;
  }
}

// Errors fall into two groups. Some have one condition for whatever purpose, as EIO gives
// kDeviceIoError. Others, such as EMFILE and EINVAL, are left to the purpose: kFileNotFound for
// Read, kTooManyFiles for Write and kPathFileAccessError for a random open. For a directory on the
// way, ENOENT gives kPathNotFound, since the path is at fault and not the file.
TEST(HostErrorTest, EachHostErrorGivesItsConditionForEachPurpose) {
  constexpr unsigned kOpen = static_cast<unsigned>(HostCall::Open);
  constexpr unsigned kFStat = static_cast<unsigned>(HostCall::FStat);
  constexpr unsigned kFStatAt = static_cast<unsigned>(HostCall::FStatAt);
  // The listing cases use lower.txt or a missing name, because EXACT.TXT is found in its capital
  // spelling before any listing is needed and the fault would not be met.
  constexpr unsigned kList = static_cast<unsigned>(HostCall::ReadDirectory);
  // In the working directory: EXACT.TXT, lower.txt and the directory data/.
  struct {
    unsigned kind;
    int error;
    std::string name;
    OpenPurpose purpose;
    int condition;
  } cases[] = {
      // Opening the file (every open from the first fails).
      {kOpen, EACCES, "EXACT.TXT", OpenPurpose::Read, kPathFileAccessError},
      {kOpen, EACCES, "EXACT.TXT", OpenPurpose::Write, kPathFileAccessError},
      {kOpen, EACCES, "EXACT.TXT", OpenPurpose::ReadWrite, kPathFileAccessError},
      {kOpen, EACCES, "EXACT.TXT", OpenPurpose::ReadWriteExisting, kPathFileAccessError},
      {kOpen, EPERM, "EXACT.TXT", OpenPurpose::Read, kPathFileAccessError},
      {kOpen, EACCES, "NEW.TXT", OpenPurpose::Write, kPathFileAccessError},
      {kOpen, EROFS, "EXACT.TXT", OpenPurpose::Write, kPermissionDenied},
      {kOpen, EROFS, "EXACT.TXT", OpenPurpose::ReadWrite, kPermissionDenied},
      {kOpen, EROFS, "NEW.TXT", OpenPurpose::Write, kPermissionDenied},
      {kOpen, EROFS, "NEW.TXT", OpenPurpose::ReadWrite, kPermissionDenied},
      {kOpen, ETXTBSY, "EXACT.TXT", OpenPurpose::Read, kPermissionDenied},
      {kOpen, ETXTBSY, "EXACT.TXT", OpenPurpose::ReadWrite, kPermissionDenied},
      {kOpen, EBUSY, "EXACT.TXT", OpenPurpose::Write, kPermissionDenied},
      {kOpen, EAGAIN, "EXACT.TXT", OpenPurpose::Read, kPermissionDenied},
      {kOpen, ENOSPC, "NEW.TXT", OpenPurpose::Write, kTooManyFiles},
      {kOpen, ENOSPC, "NEW.TXT", OpenPurpose::ReadWrite, kTooManyFiles},
      {kOpen, EDQUOT, "NEW.TXT", OpenPurpose::ReadWrite, kTooManyFiles},
      {kOpen, EIO, "EXACT.TXT", OpenPurpose::Read, kDeviceIoError},
      {kOpen, EIO, "EXACT.TXT", OpenPurpose::Write, kDeviceIoError},
      {kOpen, EIO, "EXACT.TXT", OpenPurpose::ReadWrite, kDeviceIoError},
      {kOpen, EIO, "NEW.TXT", OpenPurpose::Write, kDeviceIoError},
      {kOpen, ENOMEM, "EXACT.TXT", OpenPurpose::Read, kOutOfMemory},
      {kOpen, ENOMEM, "EXACT.TXT", OpenPurpose::Write, kOutOfMemory},
      {kOpen, ENOMEM, "NEW.TXT", OpenPurpose::ReadWrite, kOutOfMemory},
      {kOpen, EISDIR, "EXACT.TXT", OpenPurpose::Write, kPathFileAccessError},
      {kOpen, EMFILE, "EXACT.TXT", OpenPurpose::Read, kFileNotFound},
      {kOpen, EMFILE, "EXACT.TXT", OpenPurpose::Write, kTooManyFiles},
      {kOpen, EMFILE, "EXACT.TXT", OpenPurpose::ReadWrite, kPathFileAccessError},
      {kOpen, EMFILE, "EXACT.TXT", OpenPurpose::ReadWriteExisting, kPathFileAccessError},
      {kOpen, EMFILE, "NEW.TXT", OpenPurpose::Write, kTooManyFiles},
      {kOpen, EMFILE, "NEW.TXT", OpenPurpose::ReadWrite, kPathFileAccessError},
      {kOpen, ENFILE, "EXACT.TXT", OpenPurpose::Read, kFileNotFound},
      {kOpen, EINVAL, "EXACT.TXT", OpenPurpose::Read, kFileNotFound},
      {kOpen, EINVAL, "EXACT.TXT", OpenPurpose::Write, kTooManyFiles},
      {kOpen, EINVAL, "EXACT.TXT", OpenPurpose::ReadWrite, kPathFileAccessError},
      // Opening a directory on the way.
      {kOpen, ENOTDIR, "data\\x.txt", OpenPurpose::Read, kPathNotFound},
      {kOpen, ELOOP, "data\\x.txt", OpenPurpose::Write, kPathNotFound},
      {kOpen, ENOENT, "data\\x.txt", OpenPurpose::ReadWrite, kPathNotFound},
      {kOpen, EACCES, "data\\x.txt", OpenPurpose::Read, kPathFileAccessError},
      {kOpen, EIO, "data\\x.txt", OpenPurpose::Read, kDeviceIoError},
      {kOpen, ENOMEM, "data\\x.txt", OpenPurpose::Write, kOutOfMemory},
      {kOpen, EMFILE, "data\\x.txt", OpenPurpose::Read, kFileNotFound},
      {kOpen, EMFILE, "data\\x.txt", OpenPurpose::Write, kTooManyFiles},
      // Looking an entry up and listing a directory.
      {kFStatAt, EACCES, "EXACT.TXT", OpenPurpose::Read, kPathFileAccessError},
      {kFStatAt, EIO, "EXACT.TXT", OpenPurpose::Write, kDeviceIoError},
      {kFStatAt, ENOTDIR, "EXACT.TXT", OpenPurpose::Read, kPathNotFound},
      {kList, EACCES, "lower.txt", OpenPurpose::Read, kPathFileAccessError},
      {kList, EPERM, "missing.txt", OpenPurpose::Write, kPathFileAccessError},
      {kList, EIO, "lower.txt", OpenPurpose::ReadWrite, kDeviceIoError},
      {kList, ENOMEM, "lower.txt", OpenPurpose::Read, kOutOfMemory},
      // The check after the open, which also closes the file again.
      {kFStat, EIO, "EXACT.TXT", OpenPurpose::Read, kDeviceIoError},
      {kFStat, ENOMEM, "EXACT.TXT", OpenPurpose::ReadWrite, kOutOfMemory},
  };
  for (const auto& c : cases) {
    std::string label = c.name + " " + PurposeName(c.purpose) + " kind " + std::to_string(c.kind) +
                        " errno " + std::to_string(c.error);
    TempDirectory temp;
    WriteFile(temp / "EXACT.TXT", "exact");
    WriteFile(temp / "lower.txt", "lower");
    MakeDirectory(temp / "data");
    OpenDirectory work(temp.path());
    FaultHost host;
    HostNames names(&host, work.fd(), MakeEnvironment({}));
    ExpandedPath path;
    ASSERT_EQ(names.ExpandPath(c.name, &path), 0) << label;
    // Taken after the working directory is open, so that descriptor is part of the count and the
    // comparison shows just what OpenFile left behind.
    int before = CountOpenDescriptors();
    // Armed after the expansion, so the first call to fail belongs to OpenFile. The fault lasts,
    // so the further tries of a random open meet it too; otherwise a fallback could succeed and
    // hide the condition.
    host.Arm(c.kind, 1, c.error, false, true);
    OpenedFile opened;
    EXPECT_EQ(names.OpenFile(path, c.purpose, &opened), c.condition) << label;
    // Shows that the condition came from the fault. EMFILE on a read gives kFileNotFound, and so
    // would a file that was simply not found.
    EXPECT_TRUE(host.fired()) << label;
    // Matters most for the fstat cases: the open itself has succeeded by then, and its descriptor
    // must be closed and not handed out.
    EXPECT_EQ(opened.fd, -1) << label;
    EXPECT_EQ(CountOpenDescriptors(), before) << label;
    EXPECT_EQ(ReadPath(temp / "EXACT.TXT"), "exact") << label;
  }
}

// Here the fault strikes one call, so a repeat of that call succeeds and the open must end with 0
// as if nothing had happened. With a lasting EINTR a loop that repeats the call would not end.
TEST(HostErrorTest, InterruptedCallsAreRepeated) {
  struct {
    HostCall kind;
    std::string name;
    OpenPurpose purpose;
  } cases[] = {
      {HostCall::Open, "EXACT.TXT", OpenPurpose::Read},
      {HostCall::Open, "EXACT.TXT", OpenPurpose::ReadWrite},
      {HostCall::Open, "new.txt", OpenPurpose::Write},
      {HostCall::Open, "data\\inner.txt", OpenPurpose::Read},
      {HostCall::FStatAt, "EXACT.TXT", OpenPurpose::Read},
      {HostCall::FStat, "EXACT.TXT", OpenPurpose::Read},
      {HostCall::FStat, "lower.txt", OpenPurpose::Read},
      {HostCall::ReadDirectory, "lower.txt", OpenPurpose::Read},
  };
  for (const auto& c : cases) {
    std::string label = c.name + " kind " + std::to_string(static_cast<unsigned>(c.kind));
    TempDirectory temp;
    WriteFile(temp / "EXACT.TXT", "exact");
    WriteFile(temp / "lower.txt", "lower");
    MakeDirectory(temp / "data");
    // The open of data\inner.txt starts with the directory data, so the interrupted call in that
    // case is a step of the walk and not the open of the file.
    WriteFile(temp / "data/INNER.TXT", "inner");
    OpenDirectory work(temp.path());
    FaultHost host;
    HostNames names(&host, work.fd(), MakeEnvironment({}));
    ExpandedPath path;
    ASSERT_EQ(names.ExpandPath(c.name, &path), 0) << label;
    host.Arm(static_cast<unsigned>(c.kind), 1, EINTR);
    OpenedFile opened;
    EXPECT_EQ(names.OpenFile(path, c.purpose, &opened), 0) << label;
    EXPECT_TRUE(host.fired()) << label;
    if (opened.fd >= 0) ::close(opened.fd);
  }
}

TEST(HostErrorTest, DirectoryThatCannotBeListedStillFindsExactSpellings) {
  TempDirectory temp;
  WriteFile(temp / "EXACT.TXT", "exact");
  WriteFile(temp / "lower.txt", "lower");
  OpenDirectory work(temp.path());
  FaultHost host;
  HostNames names(&host, work.fd(), MakeEnvironment({}));
  // The fault stays for the whole table, so a second try at the listing in a later case fails as
  // the first did.
  host.Arm(static_cast<unsigned>(HostCall::ReadDirectory), 1, EACCES, false, true);
  struct {
    std::string name;
    int condition;
  } cases[] = {
      {"EXACT.TXT", 0},
      {"exact.txt", 0},
      {"lower.txt", kPathFileAccessError},
      {"missing.txt", kPathFileAccessError},
  };
  for (const auto& c : cases) {
    OpenedFile opened;
    EXPECT_EQ(Open(&names, c.name, OpenPurpose::Read, &opened), c.condition) << c.name;
    if (opened.fd >= 0) ::close(opened.fd);
  }
}

// --- The directory cache ---------------------------------------------------

TEST(DirectoryCacheTest, MissingNameIsConfirmedAndAChangedDirectoryIsReadAgain) {
  // One period of confirmations runs through the table. LOWER.TXT has no entry in capitals, so the
  // listing is read once; the two missing names are then answered from it and the count stays at
  // 1.
  TempDirectory temp;
  WriteFile(temp / "lower.txt", "lower");
  // Puts the last change well in the past, so the file added further down gives the directory a
  // time that is sure to differ from the one the listing was read under.
  AgeDirectory(temp.path());
  OpenDirectory work(temp.path());
  FaultHost host;
  HostNames names(&host, work.fd(), MakeEnvironment({}));
  struct {
    std::string name;
    int condition;
    uint64_t reads;  // directory reads so far, after this lookup
  } cases[] = {
      {"LOWER.TXT", 0, 1},
      {"new.txt", kFileNotFound, 1},
      {"other.txt", kFileNotFound, 1},
  };
  for (const auto& c : cases) {
    OpenedFile opened;
    EXPECT_EQ(Open(&names, c.name, OpenPurpose::Read, &opened), c.condition) << c.name;
    if (opened.fd >= 0) ::close(opened.fd);
    EXPECT_EQ(host.directory_reads(), c.reads) << c.name;
  }
  // Another process adds a file: the listing is out of date, which the
  // working directory's next confirmation finds (a run asks for one per area).
  WriteFile(temp / "new.txt", "new");
  OpenedFile opened;
  // The new file is there but is not seen yet: within a period the listing is not compared with
  // the directory again. This staleness is the accepted price of fewer host calls, and the next
  // period ends it.
  EXPECT_EQ(Open(&names, "NEW.TXT", OpenPurpose::Read, &opened), kFileNotFound);
  EXPECT_EQ(host.directory_reads(), 1u);
  names.ConfirmListingsAgain();
  ASSERT_EQ(Open(&names, "NEW.TXT", OpenPurpose::Read, &opened), 0);
  EXPECT_EQ(ReadAll(opened.fd), "new");
  ::close(opened.fd);
  // The new period found the changed modification time and read the directory a second time. An
  // unchanged directory would have kept the count at 1.
  EXPECT_EQ(host.directory_reads(), 2u);
}

// The names asked for are all missing, so no file is opened and the fstat calls counted are those
// made on the directory itself.
TEST(DirectoryCacheTest, AKeptDirectoryIsConfirmedOncePerPeriod) {
  TempDirectory temp;
  WriteFile(temp / "here.txt", "here");
  AgeDirectory(temp.path());
  OpenDirectory work(temp.path());
  // A second descriptor of the same directory serves as the anchor drive's root, which gives it a
  // place in the cache apart from the working directory's.
  OpenDirectory other(temp.path());
  FaultHost host;
  HostNames names(&host, work.fd(), MakeEnvironment({}));
  // With 0 for the failing call nothing fails and the calls are just counted, starting again from
  // zero; that is why the later part of the test can expect 1 after this part has reached 3.
  host.Arm(static_cast<unsigned>(HostCall::FStat), 0, 0);
  // Three periods of three lookups make nine lookups but three fstat calls: the count after period
  // 2 is 2, not 6.
  for (int period = 1; period <= 3; ++period) {
    for (const char* name : {"MISSING.TXT", "GONE.TXT", "NONE.TXT"}) {
      OpenedFile opened;
      EXPECT_EQ(Open(&names, name, OpenPurpose::Read, &opened), kFileNotFound) << name;
    }
    // The working directory's fstat once in each period, none per lookup.
    EXPECT_EQ(host.counted_calls(), static_cast<uint64_t>(period)) << period;
    names.ConfirmListingsAgain();
  }
  // An anchor drive's directory is kept as well, until it is taken away.
  names.SetAnchor(kAreaAnchorDrive, other.fd());
  host.Arm(static_cast<unsigned>(HostCall::FStat), 0, 0);
  ExpandedPath path;
  ASSERT_EQ(names.ExpandPath(std::string(1, kAreaAnchorDrive) + ":GONE.TXT", &path), 0);
  OpenedFile opened;
  EXPECT_EQ(names.OpenFile(path, OpenPurpose::Read, &opened), kFileNotFound);
  EXPECT_EQ(names.OpenFile(path, OpenPurpose::Read, &opened), kFileNotFound);
  // Two lookups on the anchor drive share one fstat, the same saving the working directory has.
  EXPECT_EQ(host.counted_calls(), 1u);
  names.SetAnchor(kAreaAnchorDrive, -1);
}

// A creation changes the directory's modification time, which would normally make the listing out
// of date. The run enters its own new file into the listing instead, so Report.Txt is found as
// REPORT.TXT and missing.txt is still known to be missing, with one directory read for all five
// cases.
TEST(DirectoryCacheTest, OwnCreationKeepsTheListingCurrent) {
  TempDirectory temp;
  WriteFile(temp / "lower.txt", "lower");
  AgeDirectory(temp.path());
  OpenDirectory work(temp.path());
  FaultHost host;
  HostNames names(&host, work.fd(), MakeEnvironment({}));
  struct {
    std::string name;
    OpenPurpose purpose;
    int condition;
  } cases[] = {
      {"missing.txt", OpenPurpose::Read, kFileNotFound},
      {"report.txt", OpenPurpose::Write, 0},
      {"missing.txt", OpenPurpose::Read, kFileNotFound},
      {"Report.Txt", OpenPurpose::ReadWriteExisting, 0},
      {"lower.txt", OpenPurpose::Read, 0},
  };
  for (const auto& c : cases) {
    OpenedFile opened;
    EXPECT_EQ(Open(&names, c.name, c.purpose, &opened), c.condition) << c.name;
    if (opened.fd >= 0) ::close(opened.fd);
    // Checked after each case and not just at the end, so a failure names the lookup that read the
    // directory again.
    EXPECT_EQ(host.directory_reads(), 1u) << c.name;
  }
  EXPECT_EQ(Entries(temp.path()), (std::set<std::string>{"REPORT.TXT", "lower.txt"}));
}

// The working directory kept by a run, holding lower.txt and left alone
// long enough that its listing may answer lookups, over a counting host.
class KeptDirectoryTest : public ::testing::Test {
 protected:
  // Runs after the members are built, but names_ has looked nothing up by then, so the first
  // listing it reads already holds lower.txt under the old modification time.
  KeptDirectoryTest() {
    WriteFile(temp_ / "lower.txt", "lower");
    AgeDirectory(temp_.path());
  }

  // Opens `name` and closes it again: the condition.
  int OpenAndClose(const std::string& name, OpenPurpose purpose) {
    OpenedFile opened;
    int condition = Open(&names_, name, purpose, &opened);
    // Goes by the descriptor and not by the condition, so nothing stays open whatever the result
    // is.
    if (opened.fd >= 0) ::close(opened.fd);
    return condition;
  }

  // The order of these members matters: work_ opens the path of temp_, and names_ takes the
  // address of host_ and the descriptor of work_. Destruction in reverse keeps each alive for as
  // long as its user.
  TempDirectory temp_;
  OpenDirectory work_{temp_.path()};
  FaultHost host_;
  HostNames names_{&host_, work_.fd(), MakeEnvironment({})};
};

TEST_F(KeptDirectoryTest, AListingReadAgainWithinAPeriodAnswersTheNextLookup) {
  ASSERT_EQ(OpenAndClose("LOWER.TXT", OpenPurpose::Read), 0);  // reads the listing
  ASSERT_EQ(OpenAndClose("LOWER.TXT", OpenPurpose::Read), 0);  // answered by it
  // Another process adds a file; listing the directory reads it again in
  // the middle of the period, and the listing read before is gone.
  WriteFile(temp_ / "new.txt", "new");
  // A hundred seconds after the time AgeDirectory sets: different from it, so the change is
  // noticed, yet still far in the past, so the listing read next may answer lookups.
  struct timespec later[2] = {{1000000100, 0}, {1000000100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, temp_.path().c_str(), later, 0), 0);
  ASSERT_EQ(names_.ListDirectory(work_.fd()), 0);
  EXPECT_EQ(host_.directory_reads(), 2u);
  OpenedFile opened;
  // No new period has begun, so the lookup must go to the listing just read. One that held on to
  // the earlier listing would answer kFileNotFound, or use memory that has been given up.
  ASSERT_EQ(Open(&names_, "NEW.TXT", OpenPurpose::Read, &opened), 0);
  EXPECT_EQ(ReadAll(opened.fd), "new");
  ::close(opened.fd);
}

// Entering the new file into the listing is not enough on its own: the directory has a new
// modification time, so one more confirmation is due. The second missing name leaves the count at
// 1, which shows that the directory is then kept as before.
TEST_F(KeptDirectoryTest, IsConfirmedAgainAfterItsOwnCreation) {
  ASSERT_EQ(OpenAndClose("LOWER.TXT", OpenPurpose::Read), 0);
  ASSERT_EQ(OpenAndClose("REPORT.TXT", OpenPurpose::Write), 0);
  // The next lookup in the same period asks for the directory's fstat again:
  // the creation changed it.
  host_.Arm(static_cast<unsigned>(HostCall::FStat), 0, 0);
  EXPECT_EQ(OpenAndClose("MISSING.TXT", OpenPurpose::Read), kFileNotFound);
  EXPECT_EQ(host_.counted_calls(), 1u);
  EXPECT_EQ(OpenAndClose("NONE.TXT", OpenPurpose::Read), kFileNotFound);
  EXPECT_EQ(host_.counted_calls(), 1u);
}

// The kept working directory with a plain file, a link to it and a
// directory besides, left alone again.
class OpenForLengthTest : public KeptDirectoryTest {
 protected:
  // The base class has aged the directory already, but each of the three entries made here set its
  // time to the present, so it is aged once more at the end.
  void SetUp() override {
    WriteFile(temp_ / "here.txt", "four");
    ASSERT_EQ(::symlink("here.txt", (temp_ / "link.txt").c_str()), 0);
    MakeDirectory(temp_ / "sub");
    AgeDirectory(temp_.path());
  }
};

// A file that the listing gives as a regular file has its length from a
// seek when only its length is asked for, and a seek that fails leaves it to
// the fstat that any other file has; a link or a directory, listed as what
// it is, and every other open have the fstat alone.
TEST_F(OpenForLengthTest, SeeksWhereTheListingTellsARegularFile) {
  // The names are lower case on disk and are asked for in capitals, so they are found through the
  // listing, which also tells what kind of entry each one is. That knowledge is what allows the
  // seek in place of the fstat.
  struct {
    std::string name;
    bool length_only;
    uint64_t failing_seek;  // 0: none fails
    int condition;
    uint64_t seeks;
  } cases[] = {
      {"HERE.TXT", true, 0, 0, 1},  {"HERE.TXT", true, 1, 0, 1},
      {"LINK.TXT", true, 0, 0, 0},  {"SUB", true, 0, kPathFileAccessError, 0},
      {"HERE.TXT", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::string label = c.name + (c.length_only ? " for its length" : "");
    ExpandedPath path;
    ASSERT_EQ(names_.ExpandPath(c.name, &path).condition, 0) << label;
    // A value of 1 makes the first seek fail. It is counted all the same, so that case expects one
    // seek as well as a length that came from the fstat.
    host_.Arm(static_cast<unsigned>(HostCall::LSeek), c.failing_seek, EIO);
    OpenedFile opened;
    int condition = c.length_only ? names_.OpenFileForLength(path, &opened).condition
                                  : names_.OpenFile(path, OpenPurpose::Read, &opened).condition;
    ASSERT_EQ(condition, c.condition) << label;
    EXPECT_EQ(host_.counted_calls(), c.seeks) << label;
    EXPECT_EQ(host_.fired(), c.failing_seek != 0) << label;
    // The directory is refused and leaves no descriptor and no length to check.
    if (condition != 0) continue;
    // For link.txt these are the 4 bytes of "four" in its target; the link itself, which holds the
    // text here.txt, would measure 8.
    EXPECT_EQ(opened.length, 4) << label;
    // The identity comes with an fstat only.
    EXPECT_EQ(opened.inode != 0, c.seeks == 0 || c.failing_seek != 0) << label;
    ::close(opened.fd);
  }
}

// The first lookup leaves a listing that names lower.txt. When that file is replaced by Lower.txt,
// going by the old name alone would report the file missing, so the lookup has to start again with
// the directory as it is now.
TEST(DirectoryCacheTest, EntryThatVanishedIsLookedUpAfresh) {
  TempDirectory temp;
  WriteFile(temp / "lower.txt", "first");
  OpenDirectory work(temp.path());
  FaultHost host;
  HostNames names(&host, work.fd(), MakeEnvironment({}));
  OpenedFile opened;
  ASSERT_EQ(Open(&names, "LOWER.TXT", OpenPurpose::Read, &opened), 0);
  EXPECT_EQ(ReadAll(opened.fd), "first");
  ::close(opened.fd);
  ASSERT_EQ(::unlink((temp / "lower.txt").c_str()), 0);
  WriteFile(temp / "Lower.txt", "second");
  ASSERT_EQ(Open(&names, "LOWER.TXT", OpenPurpose::ReadWriteExisting, &opened), 0);
  EXPECT_EQ(ReadAll(opened.fd), "second");
  ::close(opened.fd);
  ASSERT_EQ(::unlink((temp / "Lower.txt").c_str()), 0);
  // Gone altogether: a file that must exist is not created.
  EXPECT_EQ(Open(&names, "LOWER.TXT", OpenPurpose::ReadWriteExisting, &opened), kFileNotFound);
  EXPECT_TRUE(Entries(temp.path()).empty());
}

TEST(DirectoryCacheTest, LargeDirectoryIsReadOnceForAllLookups) {
  // The claim does not depend on the size: a directory of some thousands of
  // entries shows it as well as one of a hundred thousand.
  constexpr int kEntries = 5000;
  // Of the 5000 rounds, every hundredth also opens a file that exists, which makes 50 such opens
  // beside the 5000 missing names.
  constexpr int kPresentEvery = 100;  // one lookup in so many is of a present file
  TempDirectory temp;
  OpenDirectory work(temp.path());
  ASSERT_GE(work.fd(), 0);
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    // The names have seven characters before the dot and three after it, so they fit 8.3 and no
    // lookup is tried a second time under a shortened name.
    std::snprintf(name, sizeof name, "f%06d.dat", i);
    int fd = ::openat(work.fd(), name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  FaultHost host;
  HostNames names(&host, work.fd(), MakeEnvironment({}));
  // Counts host calls of each kind from here on. The files were created by direct system calls, so
  // making them adds nothing to the count.
  host.Arm(kAllHostCalls, 0, 0);
  int missing = 0;
  int present = 0;
  for (int i = 0; i < kEntries; ++i) {
    // The letter M makes these names missing, as the files begin with f. The present ones are
    // asked for as F000100.DAT and so on, which must match f000100.dat through the listing.
    std::snprintf(name, sizeof name, "M%06d.DAT", i);
    OpenedFile opened;
    ASSERT_EQ(Open(&names, name, OpenPurpose::Read, &opened), kFileNotFound) << name;
    ++missing;
    if (i % kPresentEvery != 0) continue;
    std::snprintf(name, sizeof name, "F%06d.DAT", i);
    ASSERT_EQ(Open(&names, name, OpenPurpose::Read, &opened), 0) << name;
    ::close(opened.fd);
    ++present;
  }
  EXPECT_EQ(host.directory_reads(), 1u);
  // A missing name costs a lookup and the directory's fstat; a present one
  // those, its open and its fstat.
  EXPECT_LE(host.counted_calls(), static_cast<uint64_t>(2 * missing + 4 * present + 1));
}

}  // namespace
}  // namespace kordelan
