#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "render/board_image.h"
#include "test_support.h"

namespace korvane {
namespace {

using test::SyntheticFontByte;

std::size_t At(int column, int row) {
  return 256 * static_cast<std::size_t>(column / 16) + 16 * static_cast<std::size_t>(row) +
         static_cast<std::size_t>(column % 16);
}

class ComposeTest : public ::testing::Test {
 protected:
  // The text is followed by its terminating zero, as in the console's buffer.
  void Compose(const std::string& text) {
    buffer_ = text + '\0';
    ComposeImage(*font_, buffer_.data(), static_cast<int>(text.size()), *image_);
  }
  // The glyph bytes expected in `column`: for a single-byte character its 16
  // bytes, for a half of a double-byte one every other byte.
  void ExpectColumn(int column, std::size_t glyph, std::size_t step) {
    for (int r = 0; r < 16; ++r) {
      ASSERT_EQ((*image_)[At(column, r)], SyntheticFontByte(glyph + step * r))
          << "column " << column << " row " << r;
    }
  }
  void ExpectBlankColumn(int column) {
    for (int r = 0; r < 16; ++r) ASSERT_EQ((*image_)[At(column, r)], 0) << "column " << column;
  }

  std::unique_ptr<FontBuffer> font_ = test::SyntheticFont();
  std::unique_ptr<ImageBuffer> image_ = std::make_unique<ImageBuffer>();
  std::string buffer_;
};

TEST_F(ComposeTest, EmptyTextClearsTheFirstTwentyThousandBytesOnly) {
  image_->fill(0x5A);
  Compose("");
  for (std::size_t i = 0; i < IMAGE_CLEARED_BYTES; ++i) ASSERT_EQ((*image_)[i], 0) << i;
  for (std::size_t i = IMAGE_CLEARED_BYTES; i < IMAGE_BUF_SIZE; ++i)
    ASSERT_EQ((*image_)[i], 0x5A) << i;
}

TEST_F(ComposeTest, SingleByteCharacterFillsOneColumnFromItsGlyph) {
  Compose("A");
  ExpectColumn(0, 28112, 1);  // 27072 + 16 * 0x41
  for (int c = 1; c < 16; ++c) ExpectBlankColumn(c);
}

TEST_F(ComposeTest, DoubleByteCharacterSplitsItsRowsOverTwoColumns) {
  Compose("\xB0\xA1");
  ExpectColumn(0, 45120, 2);
  ExpectColumn(1, 45121, 2);
  ExpectBlankColumn(2);
}

TEST_F(ComposeTest, ColumnsRunOnAcrossBlocks) {
  struct Case {
    std::string text;
    int column;         // where the last character starts
    std::size_t glyph;  // its glyph offset
    bool double_byte;
  };
  const Case cases[] = {
      {std::string(16, 'a') + "b", 16, 27072 + 16 * 'b', false},
      {std::string(15, 'a') + "\xFE\xFE", 15, 282720, true},
      {std::string(15, 'a') + "\xB0\xA1", 15, 45120, true},
      {std::string(1248, 'x') + "y", 1248, 27072 + 16 * 'y', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    Compose(c.text);
    ExpectColumn(c.column - 1, 27072 + 16 * static_cast<std::uint8_t>(c.text[c.column - 1]), 1);
    if (c.double_byte) {
      ExpectColumn(c.column, c.glyph, 2);
      ExpectColumn(c.column + 1, c.glyph + 1, 2);  // column 0 of the next block
    } else {
      ExpectColumn(c.column, c.glyph, 1);
    }
  }
}

TEST_F(ComposeTest, LoneFirstByteAtTheEndPairsWithTheTerminatingZero) {
  Compose(std::string(15, 'a') + "\xB0");
  // 0xB0 0x00: the zero counts as 256 larger, landing later in the grid.
  const auto glyph = static_cast<std::size_t>(DoubleByteGlyphOffset(0xB0, 0x00));
  EXPECT_EQ(glyph, ((0xB0 - 0xA1) * 94 + 95) * 32u);
  ExpectColumn(15, glyph, 2);
  ExpectColumn(16, glyph + 1, 2);
  EXPECT_EQ(ComposedColumns(buffer_.data(), 16), 17);
}

TEST_F(ComposeTest, CodesBeforeTheGridComposeBlankAndReadNothingOutsideTheFont) {
  // First bytes 0x80 to 0xA0 and 0xA1 with a low second byte give offsets
  // below zero: blank, even over stale image bytes beyond the cleared part.
  const std::string codes[] = {"\x80\x80", "\x9E\xFE", "\xA0\xA0", "\xA1\x80", "\xA1\xA0"};
  for (const std::string& code : codes) {
    SCOPED_TRACE(testing::PrintToString(code));
    EXPECT_LT(DoubleByteGlyphOffset(static_cast<std::uint8_t>(code[0]),
                                    static_cast<std::uint8_t>(code[1])),
              0);
    image_->fill(0x77);
    const std::string text = std::string(1250, 'x') + code;  // columns in block 78, rows past 20000
    Compose(text);
    ExpectBlankColumn(1250);
    ExpectBlankColumn(1251);
  }
  // The highest offset any code reaches still lies inside the font buffer.
  EXPECT_LE(DoubleByteGlyphOffset(0xFF, 0x7F) + 32, static_cast<long>(FONT_BUF_SIZE));
}

TEST_F(ComposeTest, BytesBeyondTheClearedPartKeepAnEarlierLongerText) {
  Compose(std::string(2000, 'x'));
  const ImageBuffer before = *image_;
  Compose(std::string(1248, 'y'));
  for (std::size_t i = IMAGE_CLEARED_BYTES; i < IMAGE_BUF_SIZE; ++i)
    ASSERT_EQ((*image_)[i], before[i]) << i;
  ExpectColumn(1247, 27072 + 16 * 'y', 1);
}

TEST(ComposedColumnsTest, CountsOneColumnPerByteAndOneMoreForALoneFirstByte) {
  const std::pair<std::string, int> cases[] = {{"", 0},
                                               {"A", 1},
                                               {"\xB0\xA1", 2},
                                               {"A\xB0\xA1"
                                                "B",
                                                4},
                                               {"A\xB0", 3},
                                               {"\r\n", 2}};
  for (const auto& [text, columns] : cases) {
    EXPECT_EQ(ComposedColumns(text.c_str(), static_cast<int>(text.size())), columns) << text.size();
  }
}

TEST(LoadFontTest, ReadsTheFileIntoTheStartOfTheBuffer) {
  test::TempDir dir;
  auto font = std::make_unique<FontBuffer>();
  font->fill(0xEE);
  test::WriteFile(dir / "short.dat", "\x01\x02\x03");
  ASSERT_EQ(LoadFont(dir / "short.dat", *font), FontLoad::kLoaded);
  EXPECT_EQ((*font)[0], 1);
  EXPECT_EQ((*font)[2], 3);
  EXPECT_EQ((*font)[3], 0xEE);  // the rest of the buffer is not written
  EXPECT_EQ(font->loaded, 3u);

  test::WriteFile(dir / "long.dat", std::string(FONT_BUF_SIZE + 1000, '\x42'));
  ASSERT_EQ(LoadFont(dir / "long.dat", *font), FontLoad::kLoaded);
  EXPECT_EQ((*font)[FONT_BUF_SIZE - 1], 0x42);
  EXPECT_EQ(font->loaded, FONT_BUF_SIZE);

  EXPECT_EQ(LoadFont(dir / "missing.dat", *font), FontLoad::kNotFound);
  EXPECT_EQ(font->loaded, FONT_BUF_SIZE);  // as it was
}

TEST(FontCoverageTest, FindsTheFirstGlyphPastTheEndOfTheLoadedBytes) {
  struct Case {
    std::size_t loaded;
    std::string text;
    std::optional<int> past;  // byte index; nothing when the font draws it all
  };
  // A's glyph is bytes 28112 to 28127, 啊's (B0A1) 45120 to 45151.
  const Case cases[] = {
      {0, "", std::nullopt},
      {0, "A", 0},
      {28127, "  A", 2},
      {28128, "  A", std::nullopt},
      {28128, "AB", 1},
      {45151, "A\xB0\xA1", 1},
      {45152, "A\xB0\xA1", std::nullopt},
      // A lone first byte pairs with the terminating zero: B0 00 is at 48160.
      {48191, "\xB0", 0},
      {48192, "\xB0", std::nullopt},
      // Past the grid, which a whole font of ours ends with (FE41 is GBK).
      {282752, "\xFE\xFE", std::nullopt},
      {282752, "\xFE\x41", 0},
      // Before the grid composes blank whatever the font holds.
      {0, "\x81\x40", std::nullopt},
  };
  auto font = std::make_unique<FontBuffer>();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loaded << " " << c.text.size());
    font->loaded = c.loaded;
    EXPECT_EQ(FirstGlyphPastFont(*font, c.text.c_str(), static_cast<int>(c.text.size())), c.past);
  }
}

TEST(LoadFontTest, WhatIsNoReadableFileIsNotFound) {
  test::TempDir dir;
  auto font = std::make_unique<FontBuffer>();
  std::filesystem::create_directory(dir / "folder.dat");
  EXPECT_EQ(LoadFont(dir / "missing.dat", *font), FontLoad::kNotFound);
  EXPECT_EQ(LoadFont(dir / "folder.dat", *font), FontLoad::kNotFound);
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
  EXPECT_EQ(LoadFont(dir / "fifo.dat", *font), FontLoad::kNotFound);  // and does not hang
#else
  EXPECT_EQ(LoadFont("NUL", *font), FontLoad::kNotFound);  // a device, not read
#endif
}

}  // namespace
}  // namespace korvane
