/*
 * Checks the conversion from code page 437 to UTF-8 against the C library's real converter, whose
 * presence has a test of its own. The upper half is compared in rows of 16 characters, and tables
 * of short strings cover ASCII, control bytes and the empty string.
 */
#include "runtime/code_page.h"

#include <string>

#include <gtest/gtest.h>

namespace kordelan {
namespace {

// The 16 bytes from `first` on.
std::string SixteenBytes(unsigned char first) {
  // The highest row starts at 0xF0 and ends at 0xFF, so first + i stays within one byte.
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<char>(first + i));
  return bytes;
}

TEST(CodePageTest, ConverterIsThere) { EXPECT_TRUE(CodePageConverterReady()); }

TEST(CodePageTest, UpperHalfIsCodePage437) {
  // Each row as code page 437 shows it, written from the code page's chart.
  struct {
    unsigned char first;
    const char* expected;
  } cases[] = {
      {0x80, "ÇüéâäàåçêëèïîìÄÅ"}, {0x90, "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"},      {0xA0, "áíóúñÑªº¿⌐¬½¼¡«»"},
      {0xB0, "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"}, {0xC0, "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"},      {0xD0, "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"},
      {0xE0, "αßΓπΣσµτΦΘΩδ∞φε∩"}, {0xF0, "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromCp437(SixteenBytes(c.first)), c.expected) << std::hex << int{c.first};
  }
}

TEST(CodePageTest, AsciiAndControlBytesStayAsTheyAre) {
  struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"printable ASCII", "Files: 12 [DL] ~{}", "Files: 12 [DL] ~{}"},
      {"bytes below 0x20", std::string("\x01\x09\x0A\x0D\x1B\x1F", 6),
       std::string("\x01\x09\x0A\x0D\x1B\x1F", 6)},
      {"DEL as the C library maps it", "\x7F", "\x7F"},
      {"control bytes between converted ones", "\x82\x01\xCD\x1F", "é\x01═\x1F"},
      {"empty", "", ""},
  };
  // In the mixed case each control byte splits the input into separate runs: 0x82 and 0xCD are
  // converted on their own, while 0x01 and 0x1F are copied between and after them.
  for (const auto& c : cases) EXPECT_EQ(Utf8FromCp437(c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace kordelan
