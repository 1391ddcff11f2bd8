// --duplicates: the file names that records of two or more areas give, and
// the files of two or more area directories whose bytes are equal, listed
// after the run to the console or to a file, as text or JSON; a file that
// vanishes or changes before it is hashed is left out, never grouped.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "json_reader.h"
#include "run/kordelan.h"
#include "runtime/progress_line.h"
#include "runtime/text.h"

namespace kordelan::testing {
namespace {

const std::string kHint = "\r\nType 'kordelan --help' for a list of the options.\r\n";

// `length` bytes that differ from those of another `seed`.
std::string Bytes(size_t length, char seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

// Areas A, b and c with directories of their own, d with none. Records of
// A and b name SHARED.ZIP, of all three TRIPLE.ARC. dl/a/copy1.bin and
// dl/b/copy2.bin are equal; three.zip of dl/a and dl/b and dl/c/thrice.zip
// are equal; the two twin.dat have one length and differ in their last
// byte; the two small.txt are equal and shorter than 1 KiB; dl/b/again.bin
// is copy2.bin again in its own directory.
void BuildBoard(const BoardFixture& board) {
  board.WriteBoard({{"Uploads", "A", "dl/a/"},
                    {"Games", "b", "dl/b"},
                    {"Text", "c", "dl/c"},
                    {"Gone", "d", "dl/none/"}},
                   {{"A", {Record("SHARED  .ZIP"), Record("ONLYA   .TXT"), Record("TRIPLE  .ARC")}},
                    {"b", {Record("TRIPLE  .ARC"), Record("shared  .zip")}},
                    {"c", {Record("TRIPLE  .ARC")}},
                    {"d", {Record("OTHER   .ZIP")}}});
  const std::string copy = Bytes(2000, 'p');
  const std::string three = Bytes(3000, 'q');
  std::string twin = Bytes(1500, 't');
  board.WriteFile("dl/a/copy1.bin", copy);
  board.WriteFile("dl/b/copy2.bin", copy);
  board.WriteFile("dl/b/again.bin", copy);
  board.WriteFile("dl/a/three.zip", three);
  board.WriteFile("dl/b/three.zip", three);
  board.WriteFile("dl/c/thrice.zip", three);
  board.WriteFile("dl/a/twin.dat", twin);
  twin.back() = static_cast<char>(twin.back() + 1);
  board.WriteFile("dl/c/twin.dat", twin);
  board.WriteFile("dl/a/small.txt", "small and equal");
  board.WriteFile("dl/b/small.txt", "small and equal");
}

const std::string kNames =
    "Same name: 'SHARED.ZIP' in A.DIR, b.DIR\r\n"
    "Same name: 'TRIPLE.ARC' in A.DIR, b.DIR, c.DIR\r\n";
const std::string kCopies =
    "Same content, 2000 bytes: A.DIR 'dl/a/copy1.bin', b.DIR 'dl/b/again.bin', "
    "b.DIR 'dl/b/copy2.bin'\r\n";
const std::string kSmall =
    "Same content, 15 bytes: A.DIR 'dl/a/small.txt', b.DIR 'dl/b/small.txt'\r\n";
const std::string kThree =
    "Same content, 3000 bytes: A.DIR 'dl/a/three.zip', b.DIR 'dl/b/three.zip', "
    "c.DIR 'dl/c/thrice.zip'\r\n";
const std::string kNoDirectory = "d.DIR: no directory 'dl/none/'; its files were not compared\r\n";
const std::string kList = kNames + kCopies + kThree + kNoDirectory +
                          "Duplicates: 2 names in two or more areas, 6 files in 2 groups\r\n";

// The areas' lines of a run without sorting.
const std::string kAreasUpdated =
    kStart + "Reading A.DIR... Updating sizes... Done.\r\n" +
    "Reading b.DIR... Updating sizes... Done.\r\n" +
    "Reading c.DIR... Updating sizes... Done.\r\n" +
    "Reading d.DIR... Updating sizes... Sizes kept: no directory 'dl/none/'. Done.\r\n";

// The areas' lines of a run that only sorts.
const std::string kSorted =
    kStart + "Reading A.DIR... Sorting... Done.\r\n" + "Reading b.DIR... Sorting... Done.\r\n" +
    "Reading c.DIR... Sorting... Done.\r\n" + "Reading d.DIR... Sorting... Done.\r\n";

TEST(Duplicates, AreListedAfterTheRunByNameAndByContent) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
    std::string list_file;  // where the list must be, "" none
    std::string list;       // what it must hold
    int status = 0;
  } cases[] = {
      {"to the console after the run",
       {"--duplicates", "--area-paths", "/NOSORT"},
       kAreasUpdated + kList,
       "",
       "",
       0},
      {"to a file, in any case of the option",
       {"--DUPLICATES=lists/dups.txt", "--area-paths", "/NOSORT"},
       kAreasUpdated,
       "lists/dups.txt",
       kList,
       0},
      {"a dry run lists as well",
       {"--dry-run", "--duplicates", "--area-paths", "/NOSORT"},
       kStart +
           "Reading A.DIR... Updating sizes... 0 records would move, 0 sizes would change.\r\n" +
           "Reading b.DIR... Updating sizes... 0 records would move, 0 sizes would change.\r\n" +
           "Reading c.DIR... Updating sizes... 0 records would move, 0 sizes would change.\r\n" +
           "Reading d.DIR... Updating sizes... Sizes kept: no directory 'dl/none/'. 0 records "
           "would move, 0 sizes would change.\r\n" +
           kList,
       "",
       "",
       0},
      {"files from a smaller length, on one thread",
       {"--duplicates", "--duplicates-min=15", "--threads=1", "--area-paths", "/NOSORT"},
       kAreasUpdated + kNames + kCopies + kSmall + kThree + kNoDirectory +
           "Duplicates: 2 names in two or more areas, 8 files in 3 groups\r\n",
       "",
       "",
       0},
      {"files just too short",
       {"--duplicates", "--duplicates-min=3001", "--area-paths", "/NOSORT"},
       kAreasUpdated + kNames + kNoDirectory +
           "Duplicates: 2 names in two or more areas, 0 files in 0 groups\r\n",
       "",
       "",
       0},
      {"names only without area paths",
       {"--duplicates", "/NOSIZE"},
       kSorted + kNames + "Duplicates: 2 names in two or more areas, 0 files in 0 groups\r\n",
       "",
       "",
       0},
      {"contents too with /NOSIZE",
       {"--duplicates", "--area-paths", "/NOSIZE"},
       kSorted + kList,
       "",
       "",
       0},
      {"to a file whose directory is missing",
       {"--duplicates=none/dups.txt", "--area-paths", "/NOSORT"},
       kAreasUpdated +
           "ERROR - Unable to open duplicates list 'none/dups.txt': no such directory!\r\n",
       "",
       "",
       1},
      {"to a board file",
       {"--duplicates=DATA/A.DIR", "--area-paths"},
       kBanner + "ERROR - Duplicates list 'DATA/A.DIR' is a board file!  Exiting...\r\n",
       "",
       "",
       2},
      {"to the report's file",
       {"--duplicates=lists/out.txt", "--report=lists/out.txt", "--area-paths"},
       kBanner + "ERROR - 'lists/out.txt' is given for two outputs!  Exiting...\r\n",
       "",
       "",
       2},
      {"a length that is no number",
       {"--duplicates", "--duplicates-min=1k"},
       "ERROR - Option '--duplicates-min' needs a number of bytes!" + kHint,
       "",
       "",
       2},
      {"an unknown format",
       {"--duplicates", "--duplicates-format=xml"},
       "ERROR - Unknown list format 'xml' for --duplicates-format: text or json!" + kHint,
       "",
       "",
       2},
      {"a length without the list",
       {"--duplicates-min=10"},
       "ERROR - Option '--duplicates-min' needs --duplicates!" + kHint,
       "",
       "",
       2},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    board.MakeDirectory("lists");
    BoardFixture twin;  // the same run without --duplicates
    BuildBoard(twin);
    twin.MakeDirectory("lists");
    std::vector<std::string> without;
    for (const std::string& argument : c.arguments) {
      if (UpperText(argument).rfind("--DUPLICATES", 0) != 0) without.push_back(argument);
    }
    Tree before = ReadTree(board);

    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.exit_code, c.status) << c.name;
    EXPECT_EQ(WithoutClosingSummary(run.console), c.console) << c.name;
    Tree after = ReadTree(board);
    if (!c.list_file.empty()) {
      EXPECT_EQ(board.ReadFile(c.list_file), c.list) << c.name;
      after.erase(c.list_file);
    }
    if (c.console.find("Reading ") == std::string::npos) {
      EXPECT_EQ(after, before) << c.name << ": nothing touched";
    } else {
      twin.Run(without);
      EXPECT_EQ(after, ReadTree(twin)) << c.name << ": as the run without --duplicates leaves it";
    }
  }
}

// The JSON document, read by a strict parser: its groups, their areas,
// sizes and paths, and the area whose directory is missing.
TEST(Duplicates, JsonListHasTheGroupsOfTheTextList) {
  BoardFixture board;
  BuildBoard(board);
  RunResult run = board.Run({"--duplicates=dups.json", "--duplicates-format=JSON", "--format=json",
                             "--report=report.json", "--area-paths", "/NOSORT"});
  ASSERT_EQ(run.exit_code, 0) << run.console;
  std::string text = board.ReadFile("dups.json");
  std::string error;
  std::optional<JsonValue> document = ReadJson(text, &error);
  ASSERT_TRUE(document) << error << "\n" << text;
  ASSERT_EQ(document->kind, JsonValue::Kind::Object);

  const JsonValue* names = document->Find("same_names");
  ASSERT_TRUE(names != nullptr && names->kind == JsonValue::Kind::Array);
  std::vector<std::string> named;
  for (const JsonValue& group : names->items) {
    std::string line = group.Find("name")->text + ":";
    for (const JsonValue& area : group.Find("areas")->items) line += " " + area.text;
    named.push_back(line);
  }
  EXPECT_EQ(named,
            (std::vector<std::string>{"SHARED.ZIP: A.DIR b.DIR", "TRIPLE.ARC: A.DIR b.DIR c.DIR"}));

  const JsonValue* contents = document->Find("same_contents");
  ASSERT_TRUE(contents != nullptr && contents->kind == JsonValue::Kind::Array);
  std::vector<std::string> grouped;
  for (const JsonValue& group : contents->items) {
    ASSERT_TRUE(group.Find("size")->integral);
    std::string line = std::to_string(group.Find("size")->integer) + ":";
    for (const JsonValue& file : group.Find("files")->items) {
      line += " " + file.Find("area")->text + " " + file.Find("path")->text;
    }
    grouped.push_back(line);
  }
  EXPECT_EQ(grouped, (std::vector<std::string>{
                         "2000: A.DIR dl/a/copy1.bin b.DIR dl/b/again.bin b.DIR dl/b/copy2.bin",
                         "3000: A.DIR dl/a/three.zip b.DIR dl/b/three.zip c.DIR dl/c/thrice.zip"}));

  const JsonValue* not_compared = document->Find("not_compared");
  ASSERT_TRUE(not_compared != nullptr && not_compared->items.size() == 1);
  EXPECT_EQ(not_compared->items[0].Find("area")->text, "d.DIR");
  EXPECT_EQ(not_compared->items[0].Find("directory")->text, "dl/none/");
  const JsonValue* left_out = document->Find("left_out");
  ASSERT_TRUE(left_out != nullptr && left_out->kind == JsonValue::Kind::Array);
  EXPECT_TRUE(left_out->items.empty());
}

// Lets the run list the board, then, at the first open of `name` (the
// hashing's: no record names it), removes it or adds a byte to it first.
class ChangingHost : public Host {
 public:
  ChangingHost(std::string root, std::string relative, std::string name, bool remove)
      : path_(std::move(root) + "/" + relative), name_(std::move(name)), remove_(remove) {}
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    if (name_ == name && !changed_.exchange(true)) {
      if (remove_) {
        ::unlink(path_.c_str());
      } else {
        FILE* file = std::fopen(path_.c_str(), "ab");
        std::fputc('!', file);
        std::fclose(file);
      }
    }
    return Host::OpenAt(dir_fd, name, flags, mode);
  }

 private:
  const std::string path_;
  const std::string name_;
  const bool remove_;
  std::atomic<bool> changed_{false};
};

TEST(Duplicates, AFileThatVanishesOrChangesBeforeItIsHashedIsLeftOut) {
  struct {
    const char* name;
    bool remove;
  } cases[] = {{"vanishes", true}, {"grows", false}};
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    ChangingHost host(board.root(), "dl/b/copy2.bin", "copy2.bin", c.remove);
    RunResult run = board.RunInProcess({"--duplicates", "--area-paths", "/NOSORT"}, &host);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(WithoutClosingSummary(run.console),
              kAreasUpdated + kNames +
                  "Same content, 2000 bytes: A.DIR 'dl/a/copy1.bin', b.DIR 'dl/b/again.bin'\r\n" +
                  kThree + kNoDirectory +
                  "b.DIR: 'dl/b/copy2.bin' changed or could not be read; it was not compared\r\n" +
                  "Duplicates: 2 names in two or more areas, 5 files in 2 groups\r\n")
        << c.name;
  }
}

// A terminal, or none, that keeps what the progress line writes.
class KeptTerminal : public ProgressTerminal {
 public:
  explicit KeptTerminal(bool terminal) : terminal_(terminal) {}
  bool IsTerminal() override { return terminal_; }
  void Write(const std::string& bytes) override { written += bytes; }
  std::string written;

 private:
  bool terminal_;
};

// The run of `arguments` on the fixture with its progress line on
// `terminal`, timed by a clock that moves three seconds at each look: the
// console's bytes.
std::string RunWithProgress(const BoardFixture& board, const std::vector<std::string>& arguments,
                            ProgressTerminal* terminal) {
  int console = ::memfd_create("console", MFD_CLOEXEC);
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.working_directory = board.root();
  invocation.console_fd = console;
  invocation.clock = [] { return kFixtureTime; };
  invocation.progress_terminal = terminal;
  int64_t now = 0;
  invocation.progress_clock = [&] { return now += 3'000'000'000; };
  EXPECT_EQ(RunKordelan(invocation), 0);
  std::string bytes(static_cast<size_t>(::lseek(console, 0, SEEK_END)), '\0');
  EXPECT_EQ(::pread(console, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(console);
  return bytes;
}

// On a terminal the run shows its areas, then its hashing, each line drawn
// over the last, and leaves the line clear; on none, or with
// --no-progress, nothing is written; the console is the same each time.
TEST(Duplicates, ProgressLineShowsAreasAndHashingOnlyOnATerminal) {
  const std::vector<std::string> arguments = {"--duplicates", "--area-paths", "/NOSORT"};
  struct {
    const char* name;
    bool terminal;
    bool no_progress;
  } cases[] = {{"a terminal", true, false},
               {"no terminal", false, false},
               {"a terminal, turned off", true, true}};
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    KeptTerminal terminal(c.terminal);
    std::vector<std::string> given = arguments;
    if (c.no_progress) given.push_back("--no-progress");
    EXPECT_EQ(WithoutClosingSummary(RunWithProgress(board, given, &terminal)),
              kAreasUpdated + kList)
        << c.name;
    if (!c.terminal || c.no_progress) {
      EXPECT_EQ(terminal.written, "") << c.name;
      continue;
    }
    const std::string& written = terminal.written;
    EXPECT_EQ(written.rfind("\rAreas: 1 of 4, ", 0), 0u) << written;
    EXPECT_NE(written.find("\rAreas: 4 of 4, "), std::string::npos) << written;
    EXPECT_NE(written.find("\rHashing files: 8 of 8, "), std::string::npos) << written;
    EXPECT_EQ(written.find('\n'), std::string::npos) << "one line, redrawn in place";
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(written.substr(written.size() - 4), "\r\x1b[K") << "left clear";
  }
}

}  // namespace
}  // namespace kordelan::testing
