// End-to-end runs over the board's own data: CHAIN.TXT and its line 18,
// DIRS.DAT and its records, the length of each .DIR file, and the choice of
// areas (all, one named, or those of a list file). The board's files are
// never changed by these runs; every run must end with exit code 0.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

// Expected when the length of DIRS.DAT is no whole number of records, and also when the file is
// gone by the time it is opened. As a plain char array it needs a std::string on the left of each
// "+", as in kReadingAreaList + kAreaListStructure.
constexpr char kAreaListStructure[] =
    "ERROR - DIRS.DAT structure has been modified or is incompatible!\r\n"
    "Unable to proceed.  Exiting...\r\n";
// Begins with the dots that directly follow ".DIR", and ends the console line; a run with other
// options prints other steps, as in the report test, which spells its own lines out.
constexpr char kDefaultOptionsSteps[] = "... Sorting... Updating sizes... Done.\r\n";

// The console line of an area processed with the default options.
std::string Processed(const std::string& name) {
  // Processed("A") gives "Reading A.DIR... Sorting... Updating sizes... Done." and a line end. The
  // name is printed in the letter case the area list holds, so callers pass it in that case.
  return "Reading " + name + ".DIR" + kDefaultOptionsSteps;
}
// For runs over every area or over a list file, which go on to the next area afterwards. An area
// named alone by /F= gets another message, with the full path and "Exiting...".
std::string NotOpened(const std::string& name) {
  return "ERROR - Unable to open " + name + ".DIR!\r\n";
}
// The expected line for a database that holds its 144-byte header and no file record.
std::string NoFiles(const std::string& name) {
  return "ERROR - No files in database " + name + ".DIR!\r\n";
}
std::string BadStructure(const std::string& name) {
  return "\aERROR - Structure for " + name + ".DIR seems to be modified and/or incompatible!\r\n";
}
// Only for names read from a list file, after which the next line of the list is processed. A name
// given directly by /F= gets a shorter message that ends in "Exiting..." without a line end.
std::string ListedNotFound(const std::string& name) {
  return "ERROR - Unable to find " + name +
         ".DIR in DIRS.DAT!\r\n"
         "  Directory data file probably does not exist.  Can't process!\r\n";
}

// The bytes of a real board file kept beside this source.

// The climb from a fixture's root, the run's working directory, up to the
// host's root ("..\..\.."), one ".." for each level the root lies below it.
std::string ClimbToHostRoot() {
  std::string climb = "..";  // the fixture's root lies in the temporary directory
  // canonical() resolves symbolic links, so the count matches the real directories that ".."
  // climbs through; a linked temporary directory could otherwise give too few or too many levels.
  for (const auto& part : std::filesystem::canonical(std::filesystem::temp_directory_path())) {
    // Iterating an absolute path yields the root "/" as an element of its own, which is no level
    // to climb. For /tmp the parts are "/" and "tmp", so the result is "..\.."; for /var/tmp it is
    // "..\..\..".
    if (part != "/") climb += "\\..";
  }
  return climb;
}

// A database of one file record whose file is not in the working
// directory: the default options leave it byte for byte as it was.
std::string OneFile() { return DatabaseBytes({Record("A       .TXT")}); }

// The data directory comes from --data-dir, taken as a host path: small letters, "/" and names
// such as wwiv-5.7.2 are accepted as they stand, and a missing closing separator is added. A
// directory that can't be opened ends the run before any area is read.
TEST(BoardDataDirectory, GivenByItsHostPathCHAINTXTIsNotRead) {
  // A board laid out as today's boards install it: the data directory in
  // small letters, its files too, and no CHAIN.TXT where the program runs.
  const std::string sorted = DatabaseBytes({Record("ALPHA   .ZIP"), Record("BRAVO   .ZIP")});
  // Both databases hold BRAVO before ALPHA, so a run that really reached one of them shows in its
  // bytes. The two-line chain.txt lies in bbs/temp and not in the working directory.
  const Tree board_files = {
      {"bbs", kDirectory},
      {"bbs/data", kDirectory},
      {"bbs/data/dirs.dat", AreaListBytes({{"Sysop", "sysop"}})},
      {"bbs/data/sysop.dir", DatabaseBytes({Record("BRAVO   .ZIP"), Record("ALPHA   .ZIP")})},
      {"bbs/temp", kDirectory},
      {"bbs/temp/chain.txt", "1\n2\n"},
      {"wwiv-5.7.2", kDirectory},
      {"wwiv-5.7.2/data", kDirectory},
      {"wwiv-5.7.2/data/dirs.dat", AreaListBytes({{"Sysop", "sysop"}})},
      {"wwiv-5.7.2/data/sysop.dir",
       DatabaseBytes({Record("BRAVO   .ZIP"), Record("ALPHA   .ZIP")})},
      {"plain", "a file"},
  };
  // The area name appears as "sysop", the spelling kept in DIRS.DAT. These are the only
  // expectations in this file built with ClosingSummary, which is why only this test passes the
  // console through WithSummaryTimeZero.
  const std::string sorted_run =
      "Reading sysop.DIR... Sorting... Updating sizes... Done.\r\n" + ClosingSummary(1, 0, 2, 2, 0);
  struct {
    const char* name;
    std::string option;
    std::string console;  // after the banner
    // Compared with the result of "database == sorted", so false means the database must not have
    // ended up in sorted order.
    bool sorts;           // bbs/data/sysop.dir (or wwiv-5.7.2's) ends sorted
  } cases[] = {
      {"relative, a separator added", "--data-dir=bbs/data",
       "Reading bbs/data/DIRS.DAT...\r\n\r\n" + sorted_run, true},
      {"relative, with its separator", "--data-dir=bbs/data/",
       "Reading bbs/data/DIRS.DAT...\r\n\r\n" + sorted_run, true},
      {"absolute", "--data-dir=$ROOT/bbs/data",
       "Reading $ROOT/bbs/data/DIRS.DAT...\r\n\r\n" + sorted_run, true},
      {"a host name the DOS rules would refuse", "--data-dir=wwiv-5.7.2/data",
       "Reading wwiv-5.7.2/data/DIRS.DAT...\r\n\r\n" + sorted_run, true},
      {"a directory that does not exist", "--data-dir=bbs/nodata",
       "ERROR - Unable to open data directory 'bbs/nodata'!  Exiting...\r\n", false},
      {"a plain file", "--data-dir=plain",
       "ERROR - Unable to open data directory 'plain'!  Exiting...\r\n", false},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    Populate(board, board_files);
    // The option and the expected console both go through Rooted with the same board, so $ROOT
    // stands for the same directory in each. The path is printed as it was given, with only the
    // separator added where it lacked one.
    RunResult run = board.Run({Rooted(c.option, board)});
    EXPECT_EQ(WithSummaryTimeZero(run.console), kBanner + Rooted(c.console, board)) << c.name;
    // Searches the option before $ROOT is replaced, so a temporary path that happens to contain
    // "wwiv" can't choose the wrong board. The two failing cases look at bbs, whose database must
    // still be unsorted.
    std::string database = c.option.find("wwiv") != std::string::npos
                               ? board.ReadFile("wwiv-5.7.2/data/sysop.dir")
                               : board.ReadFile("bbs/data/sysop.dir");
    EXPECT_EQ(database == sorted, c.sorts) << c.name;
    Tree after = ReadTree(board);
    // A working run rewrites a database, so both are taken out of the two trees; what remains,
    // such as both DIRS.DAT files, chain.txt and "plain", must be as it was written.
    after.erase("bbs/data/sysop.dir");
    after.erase("wwiv-5.7.2/data/sysop.dir");
    Tree unchanged = board_files;
    unchanged.erase("bbs/data/sysop.dir");
    unchanged.erase("wwiv-5.7.2/data/sysop.dir");
    EXPECT_EQ(after, unchanged) << c.name << ": no other file is touched";
  }
}

TEST(BoardDataChain, Line18NamesTheDataDirectory) {
  const std::string areas = AreaListBytes({{"Uploads", "A"}});
  const std::string chain_18 = ChainBytes("DATA\\");
  const std::string usual_run = kReadingAreaList + Processed("A");
  const std::string to_host_root = ClimbToHostRoot();
  struct {
    const char* name;
    Tree before;
    // Holds the KORDELAN_DRIVE_ variables that map a DOS drive to a host directory. An empty value
    // for drive C: must behave like no variable at all, and drive Q:, which has none, gives the
    // message that the area list isn't found.
    Environment environment;
    std::string console;  // after the banner
  } cases[] = {
      {"no CHAIN.TXT", {{"DATA/DIRS.DAT", areas}, {"DATA/A.DIR", OneFile()}}, {}, kNoChain},
      {"a directory named CHAIN.TXT", {{"CHAIN.TXT", kDirectory}}, {}, Unrecoverable(75)},
      {"chain.txt in small letters",
       {{"chain.txt", chain_18}, {"DATA/DIRS.DAT", areas}, {"DATA/A.DIR", OneFile()}},
       {},
       usual_run},
      {"17 lines", {{"CHAIN.TXT", ChainBytes("DATA\\", 17)}}, {}, Unrecoverable(62)},
      {"a real CHAIN.TXT whose lines end in LF alone",
       {{"CHAIN.TXT", RealBoardFile("CHAIN-LF.TXT")}, {"DATA/DIRS.DAT", areas}},
       {},
       Unrecoverable(62)},
      {"18 lines, the last without a line end",
       {{"CHAIN.TXT", chain_18.substr(0, chain_18.size() - 2)},
        {"DATA/DIRS.DAT", areas},
        {"DATA/A.DIR", OneFile()}},
       {},
       usual_run},
      {"a line 19 too long to be read is never read",
       {{"CHAIN.TXT", chain_18 + std::string(40000, 'x') + "\r\n"},
        {"DATA/DIRS.DAT", areas},
        {"DATA/A.DIR", OneFile()}},
       {},
       usual_run},
      {"line 18 without a closing separator",
       {{"CHAIN.TXT", ChainBytes("DATA")}, {"DATA/DIRS.DAT", areas}},
       {},
       AreaListNotFound("DATA")},
      {"line 18 with a trailing blank",
       {{"CHAIN.TXT", ChainBytes("DATA\\ ")}, {"DATA/DIRS.DAT", areas}},
       {},
       AreaListNotFound("DATA\\ ")},
      {"an empty line 18: the working directory",
       {{"CHAIN.TXT", ChainBytes("")}, {"DIRS.DAT", areas}, {"A.DIR", OneFile()}},
       {},
       "Reading DIRS.DAT...\r\n\r\n" + Processed("A")},
      {"an absolute host path",
       {{"CHAIN.TXT", ChainBytes("$ROOT/DATA/")},
        {"DATA/DIRS.DAT", areas},
        {"DATA/A.DIR", OneFile()}},
       {},
       "Reading $ROOT/DATA/DIRS.DAT...\r\n\r\n" + Processed("A")},
      {"the real CHAIN.TXT, drive C: moved by KORDELAN_DRIVE_C",
       {{"CHAIN.TXT", RealBoardFile("CHAIN.TXT")},
        {"drive/wwiv/data/DIRS.DAT", areas},
        {"drive/wwiv/data/A.DIR", OneFile()}},
       {{"KORDELAN_DRIVE_C", "$ROOT/drive"}},
       "Reading C:\\WWIV\\DATA\\DIRS.DAT...\r\n\r\n" + Processed("A")},
      {"a drive named by KORDELAN_DRIVE_D",
       {{"CHAIN.TXT", ChainBytes("D:\\BOARD\\")},
        {"d/BOARD/DIRS.DAT", areas},
        {"d/BOARD/A.DIR", OneFile()}},
       {{"KORDELAN_DRIVE_D", "$ROOT/d"}},
       "Reading D:\\BOARD\\DIRS.DAT...\r\n\r\n" + Processed("A")},
      {"a drive that does not exist, absolute",
       {{"CHAIN.TXT", ChainBytes("Q:\\DATA\\")}, {"DATA/DIRS.DAT", areas}},
       {},
       AreaListNotFound("Q:\\DATA\\")},
      {"a drive that does not exist, relative",
       {{"CHAIN.TXT", ChainBytes("Q:DATA\\")}, {"DATA/DIRS.DAT", areas}},
       {},
       AreaListNotFound("Q:DATA\\")},
      {"a byte no file name may hold",
       {{"CHAIN.TXT", ChainBytes("DA+TA\\")}},
       {},
       Unrecoverable(64)},
      {"climbing to drive C:'s root, the host's root",
       {{"CHAIN.TXT", ChainBytes(to_host_root + "$ROOT\\DATA\\")},
        {"DATA/DIRS.DAT", areas},
        {"DATA/A.DIR", OneFile()}},
       {},
       "Reading " + to_host_root + "$ROOT\\DATA\\DIRS.DAT...\r\n\r\n" + Processed("A")},
      {"climbing to drive C:'s root, KORDELAN_DRIVE_C empty: the host's root",
       {{"CHAIN.TXT", ChainBytes(to_host_root + "$ROOT\\DATA\\")},
        {"DATA/DIRS.DAT", areas},
        {"DATA/A.DIR", OneFile()}},
       {{"KORDELAN_DRIVE_C", ""}},
       "Reading " + to_host_root + "$ROOT\\DATA\\DIRS.DAT...\r\n\r\n" + Processed("A")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    Populate(board, Rooted(c.before, board));
    // Read back after writing, so the later comparison is between two readings of the disk. It can
    // hold for working runs too because OneFile() is left unchanged by sorting and updating sizes.
    Tree before = ReadTree(board);
    RunResult run = board.Run({}, Rooted(c.environment, board));
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kBanner + Rooted(c.console, board)) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// A DIRS.DAT record is 141 bytes: two make 282, so 281 and 283 bytes both give the structure
// message. From 1 to 928 records are accepted; 0 and 929 are whole numbers of records as well, but
// end the run with the same unrecoverable error instead.
TEST(BoardDataAreaList, LengthAndPlaceOfDirsDat) {
  // 927 fillers and LAST make exactly 928 records, the largest list that works; one more record
  // makes 929. The fillers name a database that isn't there, which doesn't matter because /F=LAST
  // picks out one area.
  std::vector<Area> fillers_927(927, Area{"Filler", "F"});
  std::vector<Area> last_of_928 = fillers_927;
  // Finding LAST in the final place shows that the list is read right up to its limit. In the list
  // of 929 it keeps this place and its database exists, yet the run must end before reaching it.
  last_of_928.push_back({"Last", "LAST"});
  std::vector<Area> areas_929 = last_of_928;
  areas_929.push_back({"Too many", "MORE"});
  const std::string two_areas = AreaListBytes({{"Uploads", "A"}, {"Other", "B"}});
  const std::string chain = ChainBytes("DATA\\");
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Tree before;
    std::string console;  // after the banner
  } cases[] = {
      {"0 bytes",
       {},
       {{"CHAIN.TXT", chain}, {"DATA/DIRS.DAT", ""}},
       kReadingAreaList + Unrecoverable(9)},
      {"1 byte",
       {},
       {{"CHAIN.TXT", chain}, {"DATA/DIRS.DAT", "x"}},
       kReadingAreaList + kAreaListStructure},
      {"two records and one byte",
       {},
       {{"CHAIN.TXT", chain}, {"DATA/DIRS.DAT", two_areas + "x"}},
       kReadingAreaList + kAreaListStructure},
      {"two records less one byte",
       {},
       {{"CHAIN.TXT", chain}, {"DATA/DIRS.DAT", two_areas.substr(0, 281)}},
       kReadingAreaList + kAreaListStructure},
      {"928 records, the last one named",
       {"/F=LAST"},
       {{"CHAIN.TXT", chain},
        {"DATA/DIRS.DAT", AreaListBytes(last_of_928)},
        {"DATA/LAST.DIR", OneFile()}},
       kReadingAreaList + Processed("LAST")},
      {"929 records",
       {"/F=LAST"},
       {{"CHAIN.TXT", chain},
        {"DATA/DIRS.DAT", AreaListBytes(areas_929)},
        {"DATA/LAST.DIR", OneFile()}},
       kReadingAreaList + Unrecoverable(9)},
      {"dirs.dat in small letters",
       {},
       {{"CHAIN.TXT", chain},
        {"DATA/dirs.dat", AreaListBytes({{"Uploads", "A"}})},
        {"DATA/A.DIR", OneFile()}},
       kReadingAreaList + Processed("A")},
      {"no DIRS.DAT", {}, {{"CHAIN.TXT", chain}, {"DATA", kDirectory}}, AreaListNotFound("DATA\\")},
      {"no data directory", {}, {{"CHAIN.TXT", chain}}, AreaListNotFound("DATA\\")},
      {"a directory named DIRS.DAT",
       {},
       {{"CHAIN.TXT", chain}, {"DATA/DIRS.DAT", kDirectory}},
       Unrecoverable(75)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    Populate(board, c.before);
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kBanner + c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// The real host, except that the first open for writing of `victim` (a
// last path component, matched without regard to case) finds it removed
// just before: a board file that goes away between its probe and its open.
class VanishingHost : public Host {
 public:
  explicit VanishingHost(std::string victim) : victim_(std::move(victim)) {}
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    // Masks the access mode out of the flags, because O_RDONLY is not a bit that can be tested and
    // other flags may be set beside it. Opens for reading only pass through and leave the file in
    // place, so a probe still finds it.
    if (!gone_ && (flags & O_ACCMODE) != O_RDONLY && ::strcasecmp(name, victim_.c_str()) == 0) {
      ::unlinkat(dir_fd, name, 0);
      // Set so that the removal happens once: a later open of the same name goes straight to the
      // real host.
      gone_ = true;
    }
    // The real open now meets a missing file. If the flags asked for creation, an empty file would
    // appear here, which the test's comparison of trees would show.
    return Host::OpenAt(dir_fd, name, flags, mode);
  }
  // Lets the test make sure that the removal took place; without this, a run that didn't open the
  // victim for writing could be mistaken for one that met its loss.
  bool gone() const { return gone_; }

 private:
  std::string victim_;
  bool gone_ = false;
};

// Depends on both DIRS.DAT and the .DIR file being opened with write access, even where nothing in
// them changes. Losing DIRS.DAT ends the run, while losing A.DIR costs only that area and B is
// still processed.
TEST(BoardDataAreaList, AFileGoneAfterItsProbeGivesTheStructureMessages) {
  struct {
    const char* name;
    const char* victim;
    std::string console;  // after the banner
  } cases[] = {
      {"DIRS.DAT", "DIRS.DAT", kReadingAreaList + kAreaListStructure},
      {"a .DIR file", "A.DIR", kReadingAreaList + BadStructure("A") + Processed("B")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"Uploads", "A"}, {"Other", "B"}},
                     {{"A", {Record("A       .TXT")}}, {"B", {Record("B       .TXT")}}});
    Tree after = ReadTree(board);
    // The expected tree is the one before the run without the victim, so a file created again
    // under that name fails the comparison.
    after.erase(std::string("DATA/") + c.victim);
    VanishingHost host(c.victim);
    // Runs inside the test's own process, because the host is a C++ object whose override must be
    // called and whose gone() is asked afterwards.
    RunResult run = board.RunInProcess({}, &host);
    EXPECT_TRUE(host.gone()) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kBanner + c.console) << c.name;
    EXPECT_EQ(ReadTree(board), after) << c.name << ": nothing is created in its place";
  }
}

// The base names of the real area list, in its order.
const char* const kRealAreaNames[] = {
    "inbound",  "ansiscrn", "ansi",     "LINUX",    "SYSOP",    "WWIVSTUF", "MISC",
    "bbsfiles", "bible",    "c",        "comm",     "compress", "cplusplu", "diskman",
    "djgpp",    "doors",    "editor",   "fidonews", "filelist", "freenet",  "fsf",
    "games",    "gif",      "maximus",  "newcomer", "newfiles", "news",     "nodelist",
    "offline",  "omrs",     "original", "personal", "programm", "sndfiles", "story",
    "textfile", "ub1",      "uploads",  "virus",    "windoze",  "wwivsoft", "xenos",
};

// Area names are compared with regard to case, but host files are found without it. /F=inbound on
// the command line becomes INBOUND and misses the "inbound" of DIRS.DAT, while the same option
// from the KORDELAN variable keeps its small letters and matches. Lines of a list file are
// capitalised like the command line.
TEST(BoardDataAreaList, ARealBoardWithNamesInSmallLetters) {
  // A database for some areas, stored on the host in other cases than the
  // board's names.
  const Tree databases = {{"drive/wwiv/data/inbound.dir", OneFile()},
                          {"drive/wwiv/data/LINUX.DIR", OneFile()},
                          {"drive/wwiv/data/Sysop.Dir", OneFile()},
                          {"drive/wwiv/data/C.DIR", OneFile()}};
  // Spelled as in DIRS.DAT and not as on the host, because these names are looked up from
  // kRealAreaNames and printed: the host's Sysop.Dir is "SYSOP" here and C.DIR is "c".
  const std::set<std::string> stored = {"inbound", "LINUX", "SYSOP", "c"};
  std::string every_area;
  // Builds the console in the order of the area list, one line for each area, whether it works or
  // fails.
  for (const char* name : kRealAreaNames) {
    every_area += stored.count(name) != 0 ? Processed(name) : NotOpened(name);
  }
  std::string no_area;
  for (const char* name : kRealAreaNames) no_area += NotOpened(name);
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string kordelan;  // the variable, when not empty
    bool with_databases;
    Tree list;
    std::string console;  // after the DIRS.DAT message
  } cases[] = {
      {"every area, no database at all", {}, "", false, {}, no_area},
      {"every area, some databases", {}, "", true, {}, every_area},
      {"a name in small letters from the variable",
       {},
       "/F=inbound",
       true,
       {},
       Processed("inbound")},
      {"a name on the command line is capitalised",
       {"/F=inbound"},
       "",
       true,
       {},
       "ERROR - Unable to find INBOUND.DIR in DIRS.DAT!  Exiting..."},
      {"a name in capitals without its database",
       {"/F=linux"},
       "",
       false,
       {},
       "ERROR - Unable to open 'C:\\WWIV\\DATA\\LINUX.DIR'!  Exiting...\r\n"},
      {"list lines are capitalised",
       {"/F=@LIST.TXT"},
       "",
       true,
       {{"LIST.TXT", "inbound\r\nlinux\r\n"}},
       ListedNotFound("INBOUND") + Processed("LINUX")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteFile("CHAIN.TXT", RealBoardFile("CHAIN.TXT"));
    board.WriteFile("drive/wwiv/data/dirs.dat", RealBoardFile("dirs.dat"));
    if (c.with_databases) Populate(board, databases);
    Populate(board, c.list);
    Tree before = ReadTree(board);
    Environment environment = {{"KORDELAN_DRIVE_C", board.root() + "/drive"}};
    // An empty string in the table means the variable is not set at all, rather than set to
    // nothing.
    if (!c.kordelan.empty()) environment["KORDELAN"] = c.kordelan;
    RunResult run = board.Run(c.arguments, environment);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    // Messages show the DOS path from CHAIN.TXT, although the files lie in drive/wwiv/data in
    // small letters.
    EXPECT_EQ(run.console, kBanner + "Reading C:\\WWIV\\DATA\\DIRS.DAT...\r\n\r\n" + c.console)
        << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// The header and each file record take 144 bytes, so one file makes 288. Lengths of 145 and 287
// cost only this area and B follows; 0 bytes, 911 files or a directory in the file's place end the
// whole run, and B isn't reached.
TEST(BoardDataDatabase, LengthOfTheDirFile) {
  std::vector<FileRecord> records_910;
  for (int i = 1; i <= 910; ++i) {
    std::string number = std::to_string(i);
    // Pads the number to four digits and the name to eight bytes: 7 gives "F0007   .TXT" and 910
    // gives "F0910   .TXT". With the leading zeros the records are already in name order, so the
    // default sort leaves the database unchanged, as the comparison of trees requires.
    records_910.push_back(Record("F" + std::string(4 - number.size(), '0') + number + "   .TXT"));
  }
  std::vector<FileRecord> records_911 = records_910;
  // F9999 sorts after F0910, so this list is in order too and differs from the last one that works
  // only in its length.
  records_911.push_back(Record("F9999   .TXT"));
  const std::string header = DatabaseHeaderBytes();
  struct {
    const char* name;
    std::string database;  // 0 or more bytes, or kDirectory
    std::string console;   // after the DIRS.DAT message
  } cases[] = {
      {"0 bytes", "", Unrecoverable(9)},
      {"144 bytes: the header alone", header, NoFiles("A") + Processed("B")},
      {"145 bytes", header + "x", BadStructure("A") + Processed("B")},
      {"287 bytes", OneFile().substr(0, 287), BadStructure("A") + Processed("B")},
      {"288 bytes: one file", OneFile(), Processed("A") + Processed("B")},
      {"910 files", DatabaseBytes(records_910), Processed("A") + Processed("B")},
      {"911 files", DatabaseBytes(records_911), Unrecoverable(9)},
      {"a directory", kDirectory, Unrecoverable(75)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // A is listed in DIRS.DAT but gets no database here; the next statement puts the bytes of the
    // case, or a directory, in its place. B comes after it and shows whether the run went on.
    board.WriteBoard({{"Uploads", "A"}, {"Other", "B"}}, {{"B", {Record("B       .TXT")}}});
    Populate(board, {{"DATA/A.DIR", c.database}});
    Tree before = ReadTree(board);
    RunResult run = board.Run({});
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// Records are examined one after the other from the top, and the bad name matters only when the
// search gets to it. /F=A stops at the first record; /F=C has to pass the second and ends there.
// Each line of a list starts a new search, so A can be found twice, and A is still processed
// before the line C ends the run.
TEST(BoardDataDatabase, AnAreaNameWithoutNulEndsTheRunWhenReached) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string list;
    std::string console;  // after the DIRS.DAT message
  } cases[] = {
      {"every area", {}, "", Processed("A") + Unrecoverable(5)},
      {"the area before it", {"/F=A"}, "", Processed("A")},
      {"an area after it", {"/F=C"}, "", Unrecoverable(5)},
      {"a list naming the area before it",
       {"/F=@LIST.TXT"},
       "A\r\nA\r\n",
       Processed("A") + Processed("A")},
      {"a list naming an area after it",
       {"/F=@LIST.TXT"},
       "A\r\nC\r\n",
       Processed("A") + Unrecoverable(5)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // A base name of 9 bytes fills its field and leaves no room for a NUL.
    board.WriteBoard({{"Uploads", "A"}, {"Unnamed", "ABCDEFGHI"}, {"Other", "C"}},
                     {{"A", {Record("A       .TXT")}}, {"C", {Record("C       .TXT")}}});
    // Written in every case, though only the cases with /F=@LIST.TXT name it; in the others it is
    // an empty file that must stay as it is.
    board.WriteFile("LIST.TXT", c.list);
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// Areas that work and areas that fail each in their own way.
void WriteMixedBoard(const BoardFixture& board) {
  // MISSING has a record in DIRS.DAT but no database, and EMPTY has a database without files.
  // LONGNAME has exactly 8 letters, so a longer name cut to 8 bytes can match it. The databases
  // that work hold one record each, so processing leaves them unchanged.
  board.WriteBoard({{"Alpha", "A"},
                    {"Missing", "MISSING"},
                    {"Empty", "EMPTY"},
                    {"Broken", "BROKEN"},
                    {"Bravo", "B"},
                    {"Long", "LONGNAME"}},
                   {{"A", {Record("A       .TXT")}},
                    {"EMPTY", {}},
                    {"B", {Record("B       .TXT")}},
                    {"LONGNAME", {Record("L       .TXT")}}});
  // One byte more than the header, 145 in all, is no whole number of records, so this area gives
  // the structure message.
  board.WriteFile("DATA/BROKEN.DIR", DatabaseHeaderBytes() + "x");
}

// A, B and LONGNAME stand around the three failing areas, so the order of the lines shows that
// each failure costs one line and the next record of DIRS.DAT is still taken.
TEST(BoardDataModes, AllAreasGoOnAfterAnAreaThatFails) {
  BoardFixture board;
  WriteMixedBoard(board);
  Tree before = ReadTree(board);
  RunResult run = board.Run({});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, kStart + Processed("A") + NotOpened("MISSING") + NoFiles("EMPTY") +
                             BadStructure("BROKEN") + Processed("B") + Processed("LONGNAME"));
  EXPECT_EQ(ReadTree(board), before);
}

// The name is cut at its first dot and then to 8 bytes before it is looked up, so B.XYZ finds B,
// and .B leaves an empty name that is reported as ".DIR". Command line options are capitalised and
// those from the variable are not, which is why "/f=b" works in one and "/F=b" fails in the other.
TEST(BoardDataModes, SingleAreaNamedByTheAreaOption) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
    std::string console;  // after the DIRS.DAT message
  } cases[] = {
      {"a name in DIRS.DAT", {"/F=B"}, {}, Processed("B")},
      {"small letters on the command line", {"/f=b"}, {}, Processed("B")},
      {"an extension is cut off", {"/F=B.XYZ"}, {}, Processed("B")},
      {"a long name is cut to 8 bytes", {"/F=LONGNAMEXYZ"}, {}, Processed("LONGNAME")},
      {"only the first /F= counts", {"/F=B", "/F=A"}, {}, Processed("B")},
      {"no database for the area",
       {"/F=MISSING"},
       {},
       "ERROR - Unable to open 'DATA\\MISSING.DIR'!  Exiting...\r\n"},
      {"a database without files", {"/F=EMPTY"}, {}, NoFiles("EMPTY")},
      {"a broken database", {"/F=BROKEN"}, {}, BadStructure("BROKEN")},
      {"a name not in DIRS.DAT",
       {"/F=Z"},
       {},
       "ERROR - Unable to find Z.DIR in DIRS.DAT!  Exiting..."},
      {"a name that begins with a dot",
       {"/F=.B"},
       {},
       "ERROR - Unable to find .DIR in DIRS.DAT!  Exiting..."},
      {"small letters in the variable are kept",
       {},
       {{"KORDELAN", "/F=b"}},
       "ERROR - Unable to find b.DIR in DIRS.DAT!  Exiting..."},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    WriteMixedBoard(board);
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments, c.environment);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// Each line goes through the same cuts as a name after /F=, but an empty result is skipped instead
// of reported. Blanks and a lone LF are not trimmed and make the name unknown. Failures don't stop
// the list, and a last line without a line end still counts.
TEST(BoardDataModes, AreasNamedLineByLineInAListFile) {
  struct {
    const char* name;
    std::string argument;
    // Kept apart from the argument because the file on the host may be spelled in small letters.
    std::string list_name;  // on the host
    // The list with NUL bytes is built with its length of 5, as a plain literal would stop at the
    // first NUL. The Ctrl-Z literal is split before "A", because A is a hex digit and would
    // otherwise become part of the \x1a escape.
    std::string list;
    std::string console;  // after the DIRS.DAT message
  } cases[] = {
      {"names in any case, with extensions, cut to 8 bytes", "/F=@LIST.TXT", "LIST.TXT",
       "b\r\nlongnamexyz.txt\r\nA.DIR\r\n",
       Processed("B") + Processed("LONGNAME") + Processed("A")},
      {"blanks stay part of the name", "/F=@LIST.TXT", "LIST.TXT", " B\r\nB \r\n",
       ListedNotFound(" B") + ListedNotFound("B ")},
      {"empty lines and lines that begin with a dot are skipped", "/F=@LIST.TXT", "LIST.TXT",
       "\r\n.B\r\n\r\r\nB", Processed("B")},
      {"NUL bytes are dropped", "/F=@LIST.TXT", "LIST.TXT", std::string("\0B\0\r\n", 5),
       Processed("B")},
      {"a lone LF stays in the name", "/F=@LIST.TXT", "LIST.TXT", "A\nB\r\n",
       ListedNotFound("A\nB")},
      {"a name not in DIRS.DAT, then one that is", "/F=@LIST.TXT", "LIST.TXT", "Z\r\nB\r\n",
       ListedNotFound("Z") + Processed("B")},
      {"an area named twice is processed twice", "/F=@LIST.TXT", "LIST.TXT", "B\r\nB\r\n",
       Processed("B") + Processed("B")},
      {"areas that fail each in their own way", "/F=@LIST.TXT", "LIST.TXT",
       "MISSING\r\nEMPTY\r\nBROKEN\r\n",
       NotOpened("MISSING") + NoFiles("EMPTY") + BadStructure("BROKEN")},
      {"nothing after a Ctrl-Z is read", "/F=@LIST.TXT", "LIST.TXT",
       "B\r\n\x1a"
       "A\r\n",
       Processed("B")},
      {"an empty list file", "/F=@LIST.TXT", "LIST.TXT", "", ""},
      {"a list file of a Ctrl-Z alone", "/F=@LIST.TXT", "LIST.TXT", "\x1a", ""},
      {"a list file in small letters", "/f=@list.txt", "list.txt", "a\r\n", Processed("A")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    WriteMixedBoard(board);
    board.WriteFile(c.list_name, c.list);
    Tree before = ReadTree(board);
    RunResult run = board.Run({c.argument});
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// A search by name stops at the first matching record, so "Second Title" can appear only when
// every area is processed in turn.
TEST(BoardDataModes, TwoRecordsWithTheSameNameShareTheirDatabase) {
  // The report columns are the name, the size in 8 places, the date after two blanks, a number in
  // 5 places and the user; here they carry the 10, 02/02/93, 1 and DUP USER given to Record below.
  const std::string dup_line =
      "DUP     .TXT "
      "      10"
      "  02/02/93"
      "    1"
      " DUP USER";
  // A record made from a name alone: the size and the number print as 0, the date column stays
  // blank, and the line ends with the blank that comes before the empty user.
  const std::string a_line =
      "A       .TXT "
      "       0"
      "          "
      "    0"
      " ";
  // The first and second blocks hold the same file line and differ only in their title, which is
  // what tells the two records apart.
  const std::string first = ReportBlock("First Title", {dup_line});
  const std::string other = ReportBlock("Other", {a_line});
  const std::string second = ReportBlock("Second Title", {dup_line});
  const std::string dup_done = "Reading DUP.DIR... Writing report... Done.\r\n";
  const std::string a_done = "Reading A.DIR... Writing report... Done.\r\n";
  struct {
    const char* name;
    std::string area_option;
    std::string console;  // after the DIRS.DAT message
    std::string report;
  } cases[] = {
      {"every area: the database twice, each under its own title", "", dup_done + a_done + dup_done,
       first + other + second},
      {"one area: the first record", "/F=DUP", dup_done, first},
      {"a list: the first record each time", "/F=@LIST.TXT", dup_done + a_done + dup_done,
       first + other + first},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"First Title", "DUP"}, {"Other", "A"}, {"Second Title", "DUP"}},
                     {{"DUP", {Record("DUP     .TXT", "02/02/93", "DUP USER", 1, 10)}},
                      {"A", {Record("A       .TXT")}}});
    board.WriteFile("LIST.TXT", "DUP\r\nA\r\nDUP\r\n");
    Tree after = ReadTree(board);
    // The report is the only expected change; it is added to the tree read before the run, so the
    // databases and LIST.TXT must stay as they were.
    after["REPORT.TXT"] = c.report;
    // With sorting and sizes switched off, writing the report is the only step left on the console
    // line.
    std::vector<std::string> arguments = {"/NOSORT", "/NOSIZE", "/R=REPORT.TXT"};
    // An empty string would be passed on as an argument of its own, so for every area the option
    // is left out altogether.
    if (!c.area_option.empty()) arguments.push_back(c.area_option);
    RunResult run = board.Run(arguments);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    EXPECT_EQ(ReadTree(board), after) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing
