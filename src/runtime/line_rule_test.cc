/*
 * Runs LineOfText over a table of small file contents, each with a line number and the text
 * expected, or nullopt where there is no such line or it is too long.
 */
#include "runtime/line_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kordelan {
namespace {

TEST(LineOfText, FollowsTheLineRuleOfEveryTextFile) {
  using namespace std::string_literals;
  // The s suffix keeps embedded NULs, at which a plain literal would be cut. In "A\n\rB\r\n" the
  // first CR follows a lone LF and stays, so only the CR after B ends the line.
  struct {
    const char* name;
    std::string bytes;
    int n;
    std::optional<std::string> line;
  } cases[] = {
      {"CR LF ends a line", "ONE\r\nTWO\r\n", 2, "TWO"},
      {"a lone CR ends a line", "ONE\rTWO", 2, "TWO"},
      {"a lone LF stays in the text", "ONE\nTWO\r\n", 1, "ONE\nTWO"},
      {"a CR right after a lone LF stays too", "A\n\rB\r\n", 1, "A\n\rB"},
      {"NULs are invisible", "O\0NE\r\0\nTWO"s, 2, "TWO"},
      {"nothing after a Ctrl-Z", "ONE\r\n\x1ATWO\r\n", 2, std::nullopt},
      {"an empty line", "\r\n\r\nX", 2, ""},
      {"the last line needs no line end", "ONE\r\nTWO", 2, "TWO"},
      {"past the end", "ONE\r\n", 2, std::nullopt},
      {"a file of NULs only has no line", "\0\0\0"s, 1, std::nullopt},
      {"a line of 32,767 bytes", std::string(32767, 'x'), 1, std::string(32767, 'x')},
      {"a line of 32,768 bytes", std::string(32768, 'x'), 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LineOfText(c.bytes, c.n), c.line) << c.name;
}

}  // namespace
}  // namespace kordelan
