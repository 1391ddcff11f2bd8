// End-to-end runs of start-up: the command text from the tail or from the
// KORDELAN variable, the usage screen, the banner, the option values and
// their messages, the report file, an unwritable console and the trap's
// message. Every run must end with exit code 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

// Runs the program end to end, mostly one table row at a time in a new board directory, and
// compares what can be seen from outside: the exit code, the console text byte for byte and the
// files left behind. Expected console text is put together from the message constants, usually
// after kBanner, so that a row also shows how far start-up got before it stopped. Rows without a
// board use kNoChain as the sign that the options were accepted and the search for the board
// began. Rows that must change nothing compare the file tree with the one taken before the run.
constexpr char kNothingToDo[] = "KORDELAN:  Nothing to do!!!\r\n";
// Expected when no name follows /R= directly: the command text ends there, or a blank, a slash or
// a TAB comes next.
constexpr char kNoReportName[] =
    "ERROR = /R option used, but no output file specified!  Exiting...\r\n";
// Expected when the name itself is well formed but its directory or drive does not exist.
// Malformed names and names of directories end with an Unrecoverable message instead.
constexpr char kReportNotOpened[] =
    "ERROR - Unable to open report file for output!  Exiting...\r\n";
// Expected when /F= is followed by the end of the text, a blank or a slash.
constexpr char kNoAreaName[] =
    "ERROR - /F= option used, but no filename specified!  Exiting...\r\n";
// The same rule one byte further on: the @ is there, but the end of the text, a blank or a slash
// follows it.
constexpr char kNoListName[] =
    "ERROR - /F=@ option used, but no list file specified!  Exiting...\r\n";

// The path must be given as the program shows it: in capitals when typed on the command line, as
// written when it comes from the variable. It may also be empty, which gives two quotes with
// nothing between them.
std::string ListFileNotOpened(const std::string& path) {
  return "ERROR - Unable to open list file '" + path + "'!  Exiting...\r\n";
}

// The usage screen: the banner, then the command syntax.
const std::string kUsage =
    kBanner +
    "Command syntax : KORDELAN [<options> <method> <order>]\r\n"
    "\r\n"
    "Options: /F=datafile - Sort specific .DIR file [prefix 'datafile'\r\n"
    "                       with @ to specify a listfile of files to sort]\r\n"
    "         /NOSIZE     - Skip size update\r\n"
    "         /NOSORT     - Skip sort\r\n"
    "         /R=filename - Write file listings [reports] to 'filename'\r\n"
    " Method: /M=         - Choose one of the following...\r\n"
    "                       D = Description\r\n"
    "                       E = Extension\r\n"
    "                       N = Name [this is the default]\r\n"
    "                       S = Size Of Files\r\n"
    "                       T = Times Downloaded\r\n"
    "                       U = Upload Date/Time\r\n"
    "                       W = Who Uploaded\r\n"
    "  Order: /B          - Reverse sort [defaults forward]\r\n"
    "\r\n"
    "Consult your manual [KORDELAN.DOC] for detailed instructions and explanations\r\n"
    "of all command line options.\r\n";

// A request for help wins over whatever else the command text holds: /R=OUT.TXT before /HELP must
// not create OUT.TXT, and the question mark in /R=A?B counts although it stands inside a name.
// Comparing the whole console with kUsage also shows that no further message follows the screen.
TEST(StartupUsage, ShowsTheScreenAloneAndTouchesNoFile) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
  } cases[] = {
      {"/HELP", {"/HELP"}, {}},
      {"/help in small letters", {"/help"}, {}},
      {"a question mark inside a report name", {"/R=A?B"}, {}},
      {"a question mark alone", {"?"}, {}},
      {"after options that would open a report", {"/NOSORT", "/R=OUT.TXT", "/HELP"}, {}},
      {"/HELP from the variable", {}, {{"KORDELAN", "/HELP"}}},
      {"a question mark in the variable", {}, {{"KORDELAN", "/F=A?"}}},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // The records are stored with B before A, so that a run which went on to sort would change
    // A.DIR and fail the comparison below.
    board.WriteBoard({{"Uploads", "A"}}, {{"A", {Record("B       .TXT"), Record("A       .TXT")}}});
    // Taken after the board is written, so that the fixture's own files do not count as changes.
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments, c.environment);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kUsage) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// The section that --help adds below the usage screen.
const std::string kLongOptions =
    "\r\n"
    "Long options, in any case: --help    - This screen [-h and -? too]\r\n"
    "                           --version - Version and copyright\r\n"
    "                           --board=DIR - WWIV 5 board in DIR [config.json]\r\n"
    "                           --data-dir=DIR - Data directory DIR, no CHAIN.TXT\r\n"
    "                           --area-paths - Sizes from each area's directory\r\n"
    "                           --report=FILE - Report to FILE [a Linux path]\r\n"
    "                           --format=F - cp437, utf8, html, json or filesbbs\r\n"
    "                           --new-since=D - Only uploads since D [days/date]\r\n"
    "                           --area=NAME - Only area NAME [any case]\r\n"
    "                           --area-list=FILE - The areas named in FILE\r\n"
    "                           --dry-run - All in memory: no board file written\r\n"
    "                           --backup  - Copy each .DIR to NAME.BAK first\r\n"
    "                           --missing[=FILE] - List the files not found\r\n"
    "                           --keep-going - Skip a failed area, go on\r\n"
    "                           --orphans[=FILE] - List the files no record names\r\n"
    "                           --duplicates[=FILE] - List same names, same files\r\n"
    "                           --duplicates-min=B - Compare from B bytes [1024]\r\n"
    "                           --duplicates-format=F - The list as text or json\r\n"
    "                           --no-progress - No progress line on the terminal\r\n"
    "                           --threads=N - N lookups at once [1-16; CPUs, <=8]\r\n"
    "                           --lock-wait=S - Wait S s for a .DIR [30; 0-3600]\r\n"
    "                           --recover - Finish a stopped run's writes, end\r\n"
    "                           --add-orphans - Records for files none names\r\n"
    "                           --settle=M - Not files changed in M min [10]\r\n"
    "                           --uploader=NAME - Uploader of files added\r\n"
    "                           --pack    - Drop records whose file is gone\r\n"
    "                           --pack-force - Pack where most records go\r\n"
    "                           --actual-dates - File dates from the files' times\r\n"
    "                           --changes=FILE - Log each changed record to FILE\r\n"
    "                           --        - What follows are options as above\r\n"
    "                           Exit status: 0 every area done,\r\n"
    "                                        1 an area skipped or an early end,\r\n"
    "                                        2 the run did not start\r\n";

// Long options are judged before the DOS-style text is acted on. A refusal prints no banner, ends
// with status 2 and leaves the tree as it was, even when a valid /R=OUT.TXT stands before the bad
// word. A lone -- ends the long options: after it, --help brings up kUsage without the
// kLongOptions part, and --dry-runn is passed over as text.
TEST(StartupLongOptions, AreTakenBeforeTheCommandTextAndRefusedWhenUnknown) {
  // Builds the two lines of a refusal from the first one, given without its line end. For '--he'
  // the console must hold the error line, CR LF, then the hint to type 'kordelan --help' and
  // another CR LF.
  auto refused = [](const std::string& line) {
    return line + "\r\nType 'kordelan --help' for a list of the options.\r\n";
  };
  // These lines end in a bare LF and have no banner before them, unlike the screens and the error
  // messages, which use CR LF.
  const std::string version = "kordelan 1.0\nCopyright (c) the Kordelan developers\n";
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
    std::string console;
    // 0 for the screens and for runs that start, 2 for a refused command line, as the exit status
    // lines at the end of kLongOptions say.
    int status;
  } cases[] = {
      {"--help: the screen and the long options", {"--help"}, {}, kUsage + kLongOptions, 0},
      {"names in any case", {"--HeLp"}, {}, kUsage + kLongOptions, 0},
      {"-h", {"-h"}, {}, kUsage + kLongOptions, 0},
      {"-?", {"-?"}, {}, kUsage + kLongOptions, 0},
      {"--version: the version alone", {"/NOSORT", "--version"}, {}, version, 0},
      {"--VERSION in capitals", {"--VERSION"}, {}, version, 0},
      {"a mistyped option runs nothing",
       {"/R=OUT.TXT", "--dry-runn"},
       {},
       refused("ERROR - Unknown option '--dry-runn'!"),
       2},
      {"no abbreviations", {"--he"}, {}, refused("ERROR - Unknown option '--he'!"), 2},
      {"a value where none is taken",
       {"--help=all"},
       {},
       refused("ERROR - Option '--help' takes no value!"),
       2},
      {"a single dash", {"-R=OUT.TXT"}, {}, refused("ERROR - Unknown option '-R=OUT.TXT'!"), 2},
      {"no value where one is needed",
       {"--data-dir"},
       {},
       refused("ERROR - Option '--data-dir' needs a value!"),
       2},
      {"an empty value",
       {"--DATA-DIR="},
       {},
       refused("ERROR - Option '--DATA-DIR' needs a value!"),
       2},
      {"a value given twice",
       {"--data-dir=a", "--data-dir=b"},
       {},
       refused("ERROR - Option '--data-dir' is given twice!"),
       2},
      {"the first refusal is the one shown",
       {"--x", "--y"},
       {},
       refused("ERROR - Unknown option '--x'!"),
       2},
      {"after --, words are DOS-style options", {"--", "--help"}, {}, kUsage, 0},
      {"after --, a mistyped option is only text",
       {"--", "/NOSORT", "/NOSIZE", "--dry-runn"},
       {},
       kBanner + "KORDELAN:  Nothing to do!!!\r\n",
       0},
      {"-- alone reads the variable", {"--"}, {{"KORDELAN", "/HELP"}}, kUsage, 0},
      {"long options never come from the variable",
       {},
       {{"KORDELAN", "--dry-runn /NOSORT /NOSIZE"}},
       kBanner + "KORDELAN:  Nothing to do!!!\r\n",
       0},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"Uploads", "A"}}, {{"A", {Record("B       .TXT"), Record("A       .TXT")}}});
    // With this tree unchanged, a refused run has neither created OUT.TXT nor sorted the two
    // records, which are again stored out of order.
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments, c.environment);
    EXPECT_EQ(run.exit_code, c.status) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// The variable is read only when the tail is empty: no words, empty words, blanks alone, or a CR
// as the first byte. A TAB already counts as a tail. The two sources are not merged: /NOSORT in
// the tail with /NOSIZE in the variable would be idle if they were, but the run goes on to look
// for the board. Letter case matters in the variable and not on the command line.
TEST(StartupCommandText, ComesFromTheTailOrElseFromTheVariable) {
  // Makes the source of the options visible. If the variable is read, the run ends with
  // kNothingToDo; if it is ignored, the run goes on and ends with kNoChain.
  const Environment idle = {{"KORDELAN", "/NOSORT /NOSIZE"}};
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
    std::string console;
  } cases[] = {
      {"no tail and no variable: the banner, then the board is looked for",
       {},
       {},
       kBanner + kNoChain},
      {"no tail: the variable", {}, idle, kBanner + kNothingToDo},
      {"a tail of blanks only: the variable", {"   "}, idle, kBanner + kNothingToDo},
      {"empty words: the variable", {"", ""}, idle, kBanner + kNothingToDo},
      {"a tail that begins with a CR: the variable", {"\r/R=X.TXT"}, idle, kBanner + kNothingToDo},
      {"a lone TAB is a tail: the variable is not read", {"\t"}, idle, kBanner + kNoChain},
      {"a tail wins over the variable", {"/NOSORT"}, {{"KORDELAN", "/NOSIZE"}}, kBanner + kNoChain},
      {"small letters on the command line", {"/nosort", "/nosize"}, {}, kBanner + kNothingToDo},
      {"small letters in the variable are no options",
       {},
       {{"KORDELAN", "/nosort /nosize"}},
       kBanner + kNoChain},
      {"the variable's name is matched in capitals",
       {},
       {{"kordelan", "/NOSORT /NOSIZE"}},
       kBanner + kNoChain},
      {"the tail ends at its first CR", {"/NOSORT /NOSIZE\r/R=X.TXT"}, {}, kBanner + kNothingToDo},
  };
  for (const auto& c : cases) {
    // No board is written here, so a run that gets past its options stops at the missing
    // CHAIN.TXT.
    BoardFixture board;
    RunResult run = board.Run(c.arguments, c.environment);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    // An empty tree also shows that an /R=X.TXT standing after a CR was not obeyed, since a report
    // file is created early in start-up.
    EXPECT_EQ(ReadTree(board), Tree{}) << c.name;
  }
}

// Pins both sides of the limit. At 32,767 bytes the text is accepted and the run reaches the
// search for CHAIN.TXT; one byte more gives error 5, with no banner before it.
TEST(StartupCommandText, LongerThan32767BytesEndsTheRunBeforeTheBanner) {
  struct {
    const char* name;
    size_t length;
    std::string console;
  } cases[] = {
      {"32,767 bytes", 32767, kBanner + kNoChain},
      {"32,768 bytes", 32768, Unrecoverable(5)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // A single word of the letter A holds no slash and no question mark, so only its length can
    // affect the outcome.
    RunResult run = board.Run({std::string(c.length, 'A')});
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
  }
}

// The run is idle only with both /NOSORT and /NOSIZE present and no /R= option. Options are found
// anywhere in the text, so X/NOSORTY/NOSIZEZ gives both. An /R= without a name still counts as a
// request for a report, which is why that row ends with the missing-name message and not with
// kNothingToDo.
TEST(StartupIdle, NothingToDoUnlessSomethingIsLeftToDo) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
  } cases[] = {
      {"/NOSORT /NOSIZE", {"/NOSORT", "/NOSIZE"}, kBanner + kNothingToDo},
      {"options run together", {"/NOSIZE/NOSORT"}, kBanner + kNothingToDo},
      {"options inside other words", {"X/NOSORTY/NOSIZEZ"}, kBanner + kNothingToDo},
      {"an area option is no work", {"/NOSORT", "/NOSIZE", "/F=A"}, kBanner + kNothingToDo},
      {"an empty /R= is not idle", {"/NOSORT", "/NOSIZE", "/R="}, kBanner + kNoReportName},
      {"/R= followed by a blank", {"/R=", "/NOSORT"}, kBanner + kNoReportName},
      {"/R= followed by a slash", {"/R=/NOSORT"}, kBanner + kNoReportName},
      {"/R= followed by a TAB", {"/R=\tX.TXT"}, kBanner + kNoReportName},
      {"only /NOSORT", {"/NOSORT"}, kBanner + kNoChain},
      {"only /NOSIZE", {"/NOSIZE"}, kBanner + kNoChain},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(ReadTree(board), Tree{}) << c.name;
  }
}

// The report is opened before the /F= value, CHAIN.TXT and DIRS.DAT are looked at, so a run that
// stops at one of these has already emptied an old report. The rows also pin how names are formed:
// LONGREPORT has no dot, so its first eight bytes become the name and the rest the extension,
// LONGREPO.RT. A file already stored in small letters is reused under that name, while a new one
// is created in capitals.
TEST(StartupReportFile, IsCreatedOrEmptiedBeforeAnyLaterStop) {
  // Too short by its line count: the run must stop with error 62, after the report has been
  // emptied.
  const std::string chain_17 = ChainBytes("DATA\\", 17);
  // Long enough to be accepted, so the run gets as far as the area list and stops there, because
  // the DATA directory is empty.
  const std::string chain_18 = ChainBytes("DATA\\");
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
    Tree before;
    std::string console;
    // The whole tree after the run, not only the report. A stray SECOND.TXT beside FIRST.TXT would
    // fail the row too.
    Tree after;
  } cases[] = {
      {"created when missing", {"/R=REPORT.TXT"}, {}, {}, kBanner + kNoChain, {{"REPORT.TXT", ""}}},
      {"an old report of 10,000 bytes is emptied",
       {"/R=REPORT.TXT"},
       {},
       {{"REPORT.TXT", std::string(10000, 'x')}},
       kBanner + kNoChain,
       {{"REPORT.TXT", ""}}},
      {"an old report in small letters is the same file",
       {"/R=REPORT.TXT"},
       {},
       {{"report.txt", "old listing\r\n"}},
       kBanner + kNoChain,
       {{"report.txt", ""}}},
      {"a name in small letters from the variable is created in capitals",
       {},
       {{"KORDELAN", "/R=report.txt"}},
       {},
       kBanner + kNoChain,
       {{"REPORT.TXT", ""}}},
      {"typed in small letters", {"/r=out.txt"}, {}, {}, kBanner + kNoChain, {{"OUT.TXT", ""}}},
      {"a ninth byte begins the extension",
       {"/R=LONGREPORT"},
       {},
       {},
       kBanner + kNoChain,
       {{"LONGREPO.RT", ""}}},
      {"drive C: is the working directory's drive",
       {"/R=C:OUT.TXT"},
       {},
       {},
       kBanner + kNoChain,
       {{"OUT.TXT", ""}}},
      {"a drive named by KORDELAN_DRIVE_D",
       {"/R=D:\\OUT.TXT"},
       {{"KORDELAN_DRIVE_D", "$ROOT/d"}},
       {{"d", kDirectory}},
       kBanner + kNoChain,
       {{"d", kDirectory}, {"d/OUT.TXT", ""}}},
      {"only the first /R= names the report",
       {"/R=FIRST.TXT", "/R=SECOND.TXT"},
       {},
       {},
       kBanner + kNoChain,
       {{"FIRST.TXT", ""}}},
      {"then an empty /F=",
       {"/R=OUT.TXT", "/F="},
       {},
       {{"OUT.TXT", "old"}},
       kBanner + kNoAreaName,
       {{"OUT.TXT", ""}}},
      {"then /F=@ alone",
       {"/R=OUT.TXT", "/F=@"},
       {},
       {{"OUT.TXT", "old"}},
       kBanner + kNoListName,
       {{"OUT.TXT", ""}}},
      {"then a missing list file",
       {"/R=OUT.TXT", "/F=@LIST.TXT"},
       {},
       {{"OUT.TXT", "old"}},
       kBanner + ListFileNotOpened("LIST.TXT"),
       {{"OUT.TXT", ""}}},
      {"then a CHAIN.TXT of 17 lines",
       {"/R=OUT.TXT"},
       {},
       {{"CHAIN.TXT", chain_17}, {"OUT.TXT", "old"}},
       kBanner + Unrecoverable(62),
       {{"CHAIN.TXT", chain_17}, {"OUT.TXT", ""}}},
      {"then a board without DIRS.DAT",
       {"/R=OUT.TXT"},
       {},
       {{"CHAIN.TXT", chain_18}, {"DATA", kDirectory}, {"OUT.TXT", "old"}},
       kBanner + AreaListNotFound("DATA\\"),
       {{"CHAIN.TXT", chain_18}, {"DATA", kDirectory}, {"OUT.TXT", ""}}},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    Populate(board, c.before);
    // Rows write $ROOT for the board's directory, which is known only once the fixture exists, so
    // the environment is completed here and not in the table.
    RunResult run = board.Run(c.arguments, Rooted(c.environment, board));
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(ReadTree(board), c.after) << c.name;
  }
}

// Two kinds of refusal are kept apart. A missing directory or drive gives the program's own
// message; a malformed name gives error 64 and the name of a directory gives error 75. Nine bytes
// before a dot are refused, although a name of more than eight bytes without a dot is split, as
// the LONGREPORT row above shows.
TEST(StartupReportFile, RefusedNamesCreateNothing) {
  struct {
    const char* name;
    std::string argument;
    Tree before;
    std::string console;
  } cases[] = {
      {"a directory that does not exist", "/R=NODIR\\OUT.TXT", {}, kBanner + kReportNotOpened},
      {"a drive that does not exist, relative name",
       "/R=Q:OUT.TXT",
       {},
       kBanner + kReportNotOpened},
      {"a drive that does not exist, absolute name",
       "/R=Q:\\OUT.TXT",
       {},
       kBanner + kReportNotOpened},
      {"a plus sign", "/R=A+B.TXT", {}, kBanner + Unrecoverable(64)},
      {"nine bytes before the dot", "/R=ABCDEFGHI.TXT", {}, kBanner + Unrecoverable(64)},
      {"a second dot", "/R=A.B.C", {}, kBanner + Unrecoverable(64)},
      {"a wildcard", "/R=A*.TXT", {}, kBanner + Unrecoverable(64)},
      {"a directory", "/R=OUTDIR", {{"outdir", kDirectory}}, kBanner + Unrecoverable(75)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    Populate(board, c.before);
    RunResult run = board.Run({c.argument});
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    // For most rows this is an empty tree, so no file may appear; in the last one the directory
    // must still be there, with nothing added.
    EXPECT_EQ(ReadTree(board), c.before) << c.name;
  }
}

// Opening a report empties it, so a board file taken for the report would be lost. The check must
// go by the file itself and not by its spelling: the rows reach the same files through a hard
// link, a symbolic link, a second drive and a path with .. in it. Databases of areas that /F= did
// not choose are protected as well.
TEST(StartupReportFile, ABoardFileIsNeverTakenForTheReport) {
  // The name is shown as the command line gave it, in capitals and not resolved: data\dirs.dat
  // appears as DATA\DIRS.DAT, and the path with .. keeps its .. part.
  auto refused = [](const std::string& shown) {
    return kBanner + "ERROR - Report file '" + shown + "' is a board file!  " + "Exiting...\r\n";
  };
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
    std::string console;
  } cases[] = {
      {"CHAIN.TXT", {"/R=CHAIN.TXT"}, {}, refused("CHAIN.TXT")},
      {"DIRS.DAT typed in small letters", {"/r=data\\dirs.dat"}, {}, refused("DATA\\DIRS.DAT")},
      {"the chosen area's database",
       {"/F=GENERAL", "/R=DATA\\GENERAL.DIR"},
       {},
       refused("DATA\\GENERAL.DIR")},
      {"another area's database, stored in small letters",
       {"/F=GENERAL", "/R=DATA\\UTILS.DIR"},
       {},
       refused("DATA\\UTILS.DIR")},
      {"a hard link to a database", {"/R=LINKED.DIR"}, {}, refused("LINKED.DIR")},
      {"a symbolic link to DIRS.DAT", {"/R=AREAS.LNK"}, {}, refused("AREAS.LNK")},
      {"DIRS.DAT through another drive",
       {"/R=D:\\DATA\\DIRS.DAT"},
       {{"KORDELAN_DRIVE_D", "$ROOT"}},
       refused("D:\\DATA\\DIRS.DAT")},
      {"DIRS.DAT through a path that climbs out and back",
       {"/R=DATA\\..\\DATA\\DIRS.DAT"},
       {},
       refused("DATA\\..\\DATA\\DIRS.DAT")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // The second area is stored as utils in small letters, while its row asks for UTILS.DIR, so
    // the protection must also hold across letter case. GAMES is listed as an area but is given no
    // records.
    board.WriteBoard({{"General", "GENERAL"}, {"Utilities", "utils"}, {"Games", "GAMES"}},
                     {{"GENERAL", {Record("B       .TXT"), Record("A       .TXT")}},
                      {"utils", {Record("D       .TXT"), Record("C       .TXT")}}});
    // Stops the test if the link cannot be made. Without it LINKED.DIR would be an ordinary new
    // report name, and the row would test something else.
    ASSERT_EQ(::link(board.Path("DATA/GENERAL.DIR").c_str(), board.Path("LINKED.DIR").c_str()), 0);
    ASSERT_EQ(::symlink("DATA/DIRS.DAT", board.Path("AREAS.LNK").c_str()), 0);
    // Read after both links are made, so that they belong to the expected tree. An emptied
    // database or DIRS.DAT would show up as a difference.
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments, Rooted(c.environment, board));
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

// A value ends at a blank or a slash, so in /F= A the A is a separate word and the area name is
// missing. None of these boards has a CHAIN.TXT, yet no row expects kNoChain: the /F= value is
// checked, and the list file opened, before the board is looked for.
TEST(StartupAreaOption, BadValuesAndMissingListFilesStopTheRun) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
    Tree before;
    std::string console;
  } cases[] = {
      {"an empty /F=", {"/F="}, {}, {}, kBanner + kNoAreaName},
      {"/F= followed by a blank", {"/F=", "A"}, {}, {}, kBanner + kNoAreaName},
      {"/F= followed by a slash", {"/F=/NOSORT"}, {}, {}, kBanner + kNoAreaName},
      {"/F=@ alone", {"/F=@"}, {}, {}, kBanner + kNoListName},
      {"/F=@ followed by a blank",
       {"/F=@", "LIST.TXT"},
       {},
       {{"LIST.TXT", "A\r\n"}},
       kBanner + kNoListName},
      {"/F=@ followed by a slash", {"/F=@/B"}, {}, {}, kBanner + kNoListName},
      {"a missing list file", {"/F=@LIST.TXT"}, {}, {}, kBanner + ListFileNotOpened("LIST.TXT")},
      {"a list file in a missing directory",
       {"/F=@NODIR\\LIST.TXT"},
       {},
       {},
       kBanner + ListFileNotOpened("NODIR\\LIST.TXT")},
      {"a list path in small letters from the variable is shown as written",
       {},
       {{"KORDELAN", "/F=@nolist.txt"}},
       {},
       kBanner + ListFileNotOpened("nolist.txt")},
      {"an area name first, then /F=@ with a list file that exists",
       {"/F=A", "/F=@LIST.TXT"},
       {},
       {{"LIST.TXT", "A\r\n"}},
       kBanner + ListFileNotOpened("")},
      {"a list path with a plus sign", {"/F=@L+ST.TXT"}, {}, {}, kBanner + Unrecoverable(64)},
      {"a list path naming a directory",
       {"/F=@LISTS"},
       {},
       {{"lists", kDirectory}},
       kBanner + Unrecoverable(75)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    Populate(board, c.before);
    RunResult run = board.Run(c.arguments, c.environment);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(ReadTree(board), c.before) << c.name;
  }
}

// /R=OUT/NOSORT must act as two options: the report is named OUT, with no extension, and the sort
// is skipped.
TEST(StartupReportFile, ASlashEndsTheNameAndStartsTheNextOption) {
  BoardFixture board;
  // Stored ahead of ALPHA, so that a sort would show as a changed order both in A.DIR and in the
  // report.
  FileRecord zed = Record("ZED     .TXT", "01/02/93", "ZED USER");
  // The board holds no ALPHA.TXT, so the size step has nothing to measure and the 99 must survive
  // into the report.
  FileRecord alpha = Record("ALPHA   .TXT", "01/01/93", "ALPHA USER", 2, 99);
  board.WriteBoard({{"Uploads", "A"}}, {{"A", {zed, alpha}}});
  Tree before = ReadTree(board);

  RunResult run = board.Run({"/R=OUT/NOSORT"});

  EXPECT_EQ(run.exit_code, 0);
  // There is no "Sorting..." step in this line, which shows that /NOSORT was recognised behind the
  // slash.
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Updating sizes... Writing report... Done.\r\n");
  Tree after = before;
  // The report is the only difference allowed. Its entries keep the stored order, ZED before
  // ALPHA, and A.DIR stays as it was although the size step ran.
  after["OUT"] = ReportBlock("Uploads", {"ZED     .TXT "
                                         "       0"
                                         "  01/02/93"
                                         "    0"
                                         " ZED USER",
                                         "ALPHA   .TXT "
                                         "      99"
                                         "  01/01/93"
                                         "    2"
                                         " ALPHA USER"});
  EXPECT_EQ(ReadTree(board), after);
}

// What descriptor 1 of the program is connected to. Working is run through the fixture, which
// captures the text; the other three need RunWithConsole, because their output cannot be read
// back.
enum class Console { Working, BrokenPipe, FullDisk, Closed };

// Runs the program in `board` with standard output set up as `console`;
// gives the exit code (128 + the signal when a signal ended it).
int RunWithConsole(const BoardFixture& board, Console console,
                   const std::vector<std::string>& arguments) {
  // -1 marks that no pipe was made; the parent relies on it below to know whether there is an end
  // to close.
  int ends[2] = {-1, -1};
  if (console == Console::BrokenPipe) {
    // The -1 returned here can never equal the exit code 0 that the caller expects, so a failed
    // setup shows as a failed test.
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);  // nobody will ever read
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it: a broken pipe would kill it
    if (console == Console::BrokenPipe) {
      ::dup2(ends[1], 1);
      ::close(ends[1]);
    } else if (console == Console::FullDisk) {
      // /dev/full opens normally but fails each write with "no space left on device", which
      // imitates a full disk without filling one.
      int full = ::open("/dev/full", O_WRONLY);
      // A setup failure in the child gives 126 or 127, so it cannot pass for a good run. _exit is
      // used because the child is a copy of the test process and must not run its exit handlers or
      // flush its buffered output a second time.
      if (full < 0) ::_exit(126);
      ::dup2(full, 1);
      ::close(full);
    } else if (console == Console::Closed) {
      ::close(1);
    }
    // Done in the child only: the program takes its working directory as the board, while the test
    // process stays where it was.
    if (::chdir(board.root().c_str()) != 0) ::_exit(127);
    std::vector<std::string> words = {ProgramPath()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // execve wants writable char pointers, so argv points into the strings of `words`. That vector
    // must not be changed or go out of scope before the call.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // An empty environment keeps a KORDELAN variable set in the tester's own shell from supplying
    // options.
    char* no_environment[] = {nullptr};
    ::execve(ProgramPath().c_str(), argv.data(), no_environment);
    ::_exit(127);
  }
  // The child has its own copy of the write end. Closing the parent's keeps descriptors from
  // piling up; the read end was closed before the fork.
  if (ends[1] >= 0) ::close(ends[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Keeps a kill apart from a normal end: a program ended by SIGPIPE, signal 13 on Linux, gives
  // 141 and not 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Losing the console must cost only the messages: sorting, sizes and report are expected to come
// out the same as with a working one, and the exit code stays 0.
TEST(StartupConsole, AConsoleThatCannotBeWrittenChangesNoFile) {
  FileRecord zed = Record("ZED     .TXT", "01/02/93", "ZED USER");
  FileRecord alpha = Record("ALPHA   .TXT", "01/01/93", "ALPHA USER", 2, 99);
  FileRecord alpha_resized = alpha;
  // Five is the length of the text written to ALPHA.TXT below; it replaces the 99 stored in the
  // record.
  WriteInt32(&alpha_resized[kFileSizeOffset], 5);
  // ALPHA comes first after the sort and shows its new size of 5. ZED has no file on the board and
  // keeps its 0.
  const std::string report = ReportBlock("Uploads", {"ALPHA   .TXT "
                                                     "       5"
                                                     "  01/01/93"
                                                     "    2"
                                                     " ALPHA USER",
                                                     "ZED     .TXT "
                                                     "       0"
                                                     "  01/02/93"
                                                     "    0"
                                                     " ZED USER"});
  struct {
    const char* name;
    Console console;
  } cases[] = {
      {"a console that works", Console::Working},
      {"a pipe whose reader is gone", Console::BrokenPipe},
      {"a full disk behind a redirect", Console::FullDisk},
      {"standard output closed at start", Console::Closed},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"Uploads", "A"}}, {{"A", {zed, alpha}}});
    board.WriteFile("ALPHA.TXT", "12345");
    // Starts from the board as written and replaces just the two files the run should touch, so
    // any other change fails the row.
    Tree after = ReadTree(board);
    // Both effects together: the records in sorted order, and ALPHA with its corrected size.
    after["DATA/A.DIR"] = DatabaseBytes({alpha_resized, zed});
    after["REPORT.TXT"] = report;

    // This row checks the expected tree against an ordinary run, with its console text, so that a
    // difference in the other rows can be put down to the console.
    if (c.console == Console::Working) {
      RunResult run = board.Run({"/R=REPORT.TXT"});
      EXPECT_EQ(run.exit_code, 0) << c.name;
      EXPECT_EQ(
          run.console,
          kStart + "Reading A.DIR... Sorting... Updating sizes... Writing report... Done.\r\n")
          << c.name;
    } else {
      // The program's text is lost here, so the exit code and the tree are the only evidence. An
      // exit code of 141 would mean that the broken pipe killed it.
      EXPECT_EQ(RunWithConsole(board, c.console, {"/R=REPORT.TXT"}), 0) << c.name;
    }
    EXPECT_EQ(ReadTree(board), after) << c.name;
  }
}

// The error text must follow the progress text directly, without a line break between them. With
// /NOSORT the same record gets past the sort and stops the run at the size step instead, so both
// places are covered.
TEST(StartupTrap, TheMessageContinuesTheConsoleLine) {
  // A file name of 13 bytes holds no NUL: its text cannot be taken.
  FileRecord unnamed = Record("ABCDEFGHIJKLM", "01/01/93");
  struct {
    const char* name;
    std::vector<std::string> arguments;
    // The progress text between kStart and the error message, up to and including its last blank.
    std::string line;
  } cases[] = {
      {"while sorting", {}, "Reading A.DIR... Sorting... "},
      {"while updating sizes", {"/NOSORT"}, "Reading A.DIR... Updating sizes... "},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // The second area holds a valid record, but the console expected below has no "Reading B.DIR":
    // the error ends the whole run and not just the area.
    board.WriteBoard({{"Uploads", "A"}, {"Later", "B"}},
                     {{"A", {unnamed}}, {"B", {Record("B       .TXT")}}});
    Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.line + Unrecoverable(5)) << c.name;
    // The run stops before anything is written back, so A.DIR keeps its bytes, including the
    // record that caused the stop.
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing
