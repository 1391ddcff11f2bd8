// The HTML listing as a reader gets it: the page of a fixture board checked
// by the HTML validator (tidy) and loaded from file:// by headless Chromium,
// whose DOM must show every area's table with its rows and the records'
// texts as text; screenshots at a phone's and a desktop's width are saved
// beside the program. Both tools are needed: without one the test fails.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_fixture.h"

namespace kordelan::testing {
namespace {

constexpr char kTidy[] = "tidy";
constexpr char kChromium[] = "chromium";
constexpr RecordFill kFill = {0x91, 0x23};

struct ToolRun {
  std::string output;  // standard output, and standard error when asked
  int exit_code = -1;
};

// Runs `words` (the tool found on PATH) with the test's own environment;
// standard error goes to the output too with `with_errors`, else nowhere.
ToolRun RunTool(const std::vector<std::string>& words, bool with_errors) {
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    if (with_errors) {
      ::dup2(out[1], 2);
    } else {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
    }
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ToolRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof(buffer))) > 0;) run.output.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// True iff `tool` is a program on PATH.
bool HaveTool(const std::string& tool) {
  return RunTool({"sh", "-c", "command -v " + tool}, false).exit_code == 0;
}

// A board of two areas whose texts hold bytes above 0x7F, control bytes,
// markup and a description long enough to need a wide table.
void WriteListingBoard(const BoardFixture& board) {
  board.WriteBoard(
      {{"Caf\x82 \xB0 Uploads", "CAFE"}, {"Games & Demos", "GAMES"}},
      {{"CAFE", Records({{"MENU    .TXT", "<b>bold</b> caf\x82 menu", "03/15/93",
                          "CH\x82"
                          "F #2",
                          7, 0, 1},
                         {"ZMODEM  .ZIP", "Zmodem file transfer protocol for every modem",
                          "9303/16/", "SOME USER #12", 140, 0, 2},
                         {"README  .TXT", "Read this first \xAE\xAF\x01\x7F", "01/02/93",
                          "SYSOP #1", -3, 0, 3}},
                        kFill)},
       {"GAMES", Records({{"DOOM    .ZIP", "Shareware episode", "12/10/93", "JOHN #5", 999, 0, 4},
                          {"TETRIS  .ZIP", "Falling blocks", "06/06/89", "ALEXEY #9", 1, 0, 5}},
                         kFill)}});
  board.WriteFile("zmodem.zip", std::string(31337, 'z'));
}

// Makes the page of the listing board and returns its path.
std::string MakePage(const BoardFixture& board) {
  WriteListingBoard(board);
  RunResult run = board.Run({"--format=html", "--report=" + board.Path("listing.html")});
  EXPECT_EQ(run.exit_code, 0) << run.console;
  return board.Path("listing.html");
}

// The options of a headless Chromium that makes no connection of its own.
std::vector<std::string> Chromium(const BoardFixture& board) {
  return {kChromium,
          "--headless",
          "--no-sandbox",  // the tests run as root
          "--disable-gpu",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-default-apps",
          "--disable-extensions",
          "--disable-sync",
          "--metrics-recording-only",
          "--no-default-browser-check",
          "--no-first-run",
          "--user-data-dir=" + board.Path("chromium-profile")};
}

// Each occurrence of `text` in `in` from `from` up to `to`.
int CountBetween(const std::string& in, const std::string& text, size_t from, size_t to) {
  int count = 0;
  for (size_t at = in.find(text, from); at != std::string::npos && at < to;
       at = in.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// The bytes of the file at `path`; "" when there is none.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The width of a PNG from its header chunk, or 0 when `bytes` is no PNG.
uint32_t PngWidth(const std::string& bytes) {
  const std::string signature = "\x89PNG\r\n\x1A\n";
  if (bytes.size() < 24 || bytes.compare(0, signature.size(), signature) != 0) return 0;
  uint32_t width = 0;
  for (int i = 16; i < 20; ++i) width = width << 8 | static_cast<unsigned char>(bytes[i]);
  return width;
}

TEST(ListingPage, ValidatorFindsNothingToReport) {
  ASSERT_TRUE(HaveTool(kTidy)) << "tidy is needed (Debian package tidy)";
  BoardFixture board;
  std::string page = MakePage(board);
  ToolRun tidy = RunTool({kTidy, "-errors", "-q", page}, true);
  EXPECT_EQ(tidy.output, "");
  EXPECT_EQ(tidy.exit_code, 0) << tidy.output;
}

TEST(ListingPage, BrowserShowsEachAreasTableWithItsTextsAsText) {
  ASSERT_TRUE(HaveTool(kChromium)) << "chromium is needed (Debian package chromium)";
  BoardFixture board;
  std::string page = MakePage(board);
  std::vector<std::string> dump = Chromium(board);
  dump.push_back("--dump-dom");
  dump.push_back("file://" + page);
  ToolRun run = RunTool(dump, false);
  ASSERT_EQ(run.exit_code, 0);
  const std::string& dom = run.output;

  EXPECT_NE(dom.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_EQ(CountBetween(dom, "<table>", 0, dom.size()), 2) << dom;
  EXPECT_EQ(CountBetween(dom, "<div class=\"scroll\">\n<table>", 0, dom.size()), 2) << dom;
  // Rows of each table: its column heads, then one row per file.
  const size_t second = dom.find("<table>", dom.find("<table>") + 1);
  EXPECT_EQ(CountBetween(dom, "<tr", dom.find("<table>"), second), 1 + 3) << dom;
  EXPECT_EQ(CountBetween(dom, "<tr", second, dom.size()), 1 + 2) << dom;
  // A file the size update did not find is marked in words, not by colour alone.
  EXPECT_NE(dom.find("<tr class=\"missing\">"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<span class=\"mark\">(missing)</span>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<h2>Caf\u00E9 \u2591 Uploads<span class=\"count\">Files: 3</span></h2>"),
            std::string::npos)
      << dom;
  EXPECT_NE(dom.find("<h2>Games &amp; Demos<span class=\"count\">Files: 2</span></h2>"),
            std::string::npos)
      << dom;
  // The markup of a description is its text: no element made of it.
  EXPECT_NE(dom.find("<td>&lt;b&gt;bold&lt;/b&gt; caf\u00E9 menu</td>"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<b>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<td>CH\u00E9F #2</td>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<td>Read this first \u00AB\u00BB<span class=\"control\">^A</span>"
                     "<span class=\"control\">^?</span></td>"),
            std::string::npos)
      << dom;
  EXPECT_NE(dom.find("<td class=\"date\">03/16/93</td>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<td class=\"number\">-3</td>"), std::string::npos) << dom;
}

TEST(ListingPage, ScreenshotsAtAPhonesAndADesktopsWidth) {
  ASSERT_TRUE(HaveTool(kChromium)) << "chromium is needed (Debian package chromium)";
  BoardFixture board;
  std::string page = MakePage(board);
  const std::string folder = std::filesystem::path(ProgramPath()).parent_path().string();
  struct {
    const char* name;
    uint32_t width;
    const char* size;
  } cases[] = {
      {"listing-phone.png", 390, "390,844"},
      {"listing-desktop.png", 1280, "1280,800"},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.name;
    std::filesystem::remove(path);
    std::vector<std::string> shot = Chromium(board);
    shot.push_back("--hide-scrollbars");
    shot.push_back("--screenshot=" + path);
    shot.push_back(std::string("--window-size=") + c.size);
    shot.push_back("file://" + page);
    ToolRun run = RunTool(shot, false);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(PngWidth(ReadBytes(path)), c.width) << c.name << " at " << path;
  }
}

}  // namespace
}  // namespace kordelan::testing
