#include "run/options.h"

#include "run/long_options.h"

#include <gtest/gtest.h>

namespace kordelan {
namespace {

// Builds an environment that knows KORDELAN alone. The lambda holds its own copy of the value, so
// it stays valid after this function returns.
Environment WithVariable(std::optional<std::string> value) {
  return [value](const std::string& name) -> std::optional<std::string> {
    if (name == "KORDELAN") return value;
    return std::nullopt;
  };
}

// The first row also shows that a tail with anything in it wins: the variable's "/M=D" does not
// appear in the result.
TEST(CommandTextTest, TailIsCapitalisedAndVariableTakenAsStored) {
  struct {
    std::vector<std::string> arguments;
    std::optional<std::string> variable;
    std::string expected;
  } cases[] = {
      {{"/r=out.txt", "/nosort"}, "/M=D", "/R=OUT.TXT /NOSORT"},
      {{}, "/r=x /nosort", "/r=x /nosort"},        // the variable is not capitalised
      {{"   "}, "/NOSIZE", "/NOSIZE"},             // blanks only count as empty
      {{"\t"}, "/NOSIZE", "\t"},                   // a TAB is not skipped
      {{"", "/b"}, std::nullopt, "/B"},            // an empty word adds only its blank
      {{"a\rb"}, std::nullopt, "A"},               // the tail ends at a CR
      {{"  x  "}, std::nullopt, "X  "},            // trailing blanks stay
      {{"\xe9t\xe9"}, std::nullopt, "\xe9T\xe9"},  // bytes from 0x80 unchanged
      {{}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TakeCommandText(c.arguments, WithVariable(c.variable)), c.expected)
        << "expected " << c.expected;
  }
}

// Colons and backslashes do not end a value, so a full DOS path comes through whole. In "/R= X"
// the blank follows the option at once, so the value is empty rather than "X".
TEST(ScanOptionValueTest, ValueEndsAtBlankSlashOrTab) {
  struct {
    std::string text;
    std::string option;
    std::string expected;
  } cases[] = {
      {"/R=OUT/NOSORT", "/R=", "OUT"},
      {"/R=A B", "/R=", "A"},
      {"/R=A\tB", "/R=", "A"},
      {"/R=C:\\X\\Y.TXT", "/R=", "C:\\X\\Y.TXT"},
      {"/R=", "/R=", ""},
      {"/R= X", "/R=", ""},
      {"/R=FIRST /R=SECOND", "/R=", "FIRST"},
      {"/NOSORT", "/R=", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScanOptionValue(c.text, c.option), c.expected) << c.text;
  }
}

// "/help" asks for nothing because TakeRunOptions matches capitals only. In "/F=X /F=@L" the first
// "/F=" decides, so the run is SingleArea and the list path stays empty.
TEST(RunOptionsTest, OptionsAreSubstringsAnywhere) {
  struct {
    std::string text;
    bool help, no_sort, no_size, report;
    std::string report_path;
    RunMode mode;
    std::string list_path;
  } cases[] = {
      {"", false, false, false, false, "", RunMode::AllAreas, ""},
      {"/R=OUT/NOSORT", false, true, false, true, "OUT", RunMode::AllAreas, ""},
      {"/R=WHAT?.TXT", true, false, false, true, "WHAT?.TXT", RunMode::AllAreas, ""},
      {"--HELP", true, false, false, false, "", RunMode::AllAreas, ""},
      {"--VERSION", true, false, false, false, "", RunMode::AllAreas, ""},
      {"/help", false, false, false, false, "", RunMode::AllAreas, ""},
      {"/F=GAMES", false, false, false, false, "", RunMode::SingleArea, ""},
      {"/F=@LIST.TXT /NOSIZE", false, false, true, false, "", RunMode::AreaList, "LIST.TXT"},
      {"/F=X /F=@L", false, false, false, false, "", RunMode::SingleArea, ""},
      {"/F=", false, false, false, false, "", RunMode::SingleArea, ""},
  };
  for (const auto& c : cases) {
    RunOptions o = TakeRunOptions(c.text);
    EXPECT_EQ(o.help_requested, c.help) << c.text;
    EXPECT_EQ(o.no_sort, c.no_sort) << c.text;
    EXPECT_EQ(o.no_size, c.no_size) << c.text;
    EXPECT_EQ(o.report_requested, c.report) << c.text;
    EXPECT_EQ(o.report_path, c.report_path) << c.text;
    EXPECT_EQ(o.run_mode, c.mode) << c.text;
    EXPECT_EQ(o.list_path, c.list_path) << c.text;
  }
}

// Without --threads: one lookup thread per processor the run may use, at
// most eight.
TEST(LookupThreadsTest, TheDefaultFollowsTheProcessorsUpToEight) {
  // Pairs of processors and expected threads. Zero processors still gives one thread, and 8 and 9
  // stand on either side of the limit.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {8, 8}, {9, 8}, {15, 8}, {64, 8}};
  for (const auto& [processors, threads] : cases) {
    EXPECT_EQ(DefaultLookupThreads(processors), threads) << processors << " processors";
  }
}

// "/M=DX" gives D because what follows the letter is not looked at, while "/M= D" gives N because
// the blank is the character tested. A lower-case "d" is no method either.
TEST(ChooseSortMethodTest, OnlyTheCharacterRightAfterTheFirstOptionCounts) {
  struct {
    std::string text;
    char expected;
  } cases[] = {
      {"", 'N'},      {"/M=", 'N'},       {"/M=X", 'N'},     {"/M= D", 'N'}, {"/M=d", 'N'},
      {"/M=DX", 'D'}, {"/M=E", 'E'},      {"/M=S", 'S'},     {"/M=T", 'T'},  {"/M=U", 'U'},
      {"/M=W", 'W'},  {"/M=S /M=D", 'S'}, {"/R=A/M=T", 'T'},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseSortMethod(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace kordelan
