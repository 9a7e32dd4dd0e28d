// The font file as the build made it, checked against known Unifont glyphs.
#include <gtest/gtest.h>

#include <string>

#include "render/board_image.h"
#include "test_support.h"

namespace korvane {
namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::size_t Cell(unsigned first, unsigned second) {
  return ((first - 0xA1) * 94 + (second - 0xA1)) * DBCS_GLYPH_BYTES;
}

class FontFileTest : public ::testing::Test {
 protected:
  std::string Glyph(std::size_t offset, std::size_t size) const {
    return Hex(font_.substr(offset, size));
  }
  std::string font_ = test::ReadFile(KORVANE_FONT_FILE);
};

TEST_F(FontFileTest, EndsAfterTheLastCellOfTheGrid) { EXPECT_EQ(font_.size(), 282752u); }

TEST_F(FontFileTest, SingleByteTableHoldsPrintableAsciiOnly) {
  EXPECT_EQ(Glyph(SBCS_GLYPH_BASE + 16 * 'A', 16), "0000000018242442427E424242420000");
  for (unsigned c = 1; c < 128; ++c) {
    const bool printable = c > 32 && c < 127;
    EXPECT_EQ(Glyph(SBCS_GLYPH_BASE + 16 * c, 16) != std::string(32, '0'), printable) << c;
  }
}

TEST_F(FontFileTest, DoubleByteCellsHoldTheirCharacters) {
  struct Case {
    unsigned first, second;
    const char* glyph;
  };
  const Case cases[] = {
      // 啊, U+554A, the first character of row 16: a 16-pixel Unifont glyph.
      {0xB0, 0xA1, "00000EFCEA08AA08AAE8AAA8ACA8AAA8AAA8AAA8EAE8AAA80C08080808280810"},
      // The middle dot as code page 936 has it (U+00B7), 8 pixels wide, centred.
      {0xA1, 0xA4, "0000000000000000000000000000000001800180000000000000000000000000"},
      // The em dash (U+2014), 8 pixels wide, centred.
      {0xA1, 0xAA, "0000000000000000000000000000000000000FF0000000000000000000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Glyph(Cell(c.first, c.second), 32), c.glyph) << std::hex << c.first << c.second;
  }
}

TEST_F(FontFileTest, CodesThatAreNoGb2312CharacterStayBlank) {
  const std::string blank(64, '0');
  // A2A1 is a GBK addition (small roman numeral one), AAA1 user-defined,
  // D7FA past the end of row 55, A1A1 the ideographic space.
  for (const auto& [first, second] :
       {std::pair{0xA2u, 0xA1u}, {0xAAu, 0xA1u}, {0xD7u, 0xFAu}, {0xA1u, 0xA1u}}) {
    EXPECT_EQ(Glyph(Cell(first, second), 32), blank) << std::hex << first << second;
  }
}

// make_font run as a program of its own: on Linux only (tests/wine_ports.py
// compares the font the Windows build made with the Linux one).
#ifndef _WIN32
TEST_F(FontFileTest, SameUnifontGivesTheSameBytes) {
  test::TempDir dir;
  const auto run = test::RunProgram({std::string(KORVANE_BIN_DIR) + "/make_font",
                                     "/usr/share/unifont/unifont.hex", dir / "again.dat"},
                                    dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::ReadFile(dir / "again.dat") == font_);
}
#endif

}  // namespace
}  // namespace korvane
