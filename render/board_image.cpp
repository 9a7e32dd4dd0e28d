/*
 * Loads a font into the caller's buffer, finds GB2312 glyphs in it, composes text into the board
 * image and finds glyphs the font lacks. ComposeImage, FirstGlyphPastFont and ComposedColumns all
 * step through the text by the same rule, so their byte indices and columns agree: a byte from 1
 * to 0x7F is one character and one column, and any other byte starts a two-byte character that
 * takes two columns.
 */
#include "render/board_image.h"

#include <algorithm>

#include "platform/files.h"

namespace korvane {

FontLoad LoadFont(const std::string& path, FontBuffer& font) {
  // The limit is the buffer's full size, so a longer font file is cut to FONT_BUF_SIZE bytes.
  const FileStart file = ReadFileStart(path, font.size());
  switch (file.status) {
    case FileReadStatus::kNotFound:
      return FontLoad::kNotFound;
    case FileReadStatus::kReadError:
      return FontLoad::kReadError;
    case FileReadStatus::kRead:
      break;
  }
  // Only the bytes read are written; bytes past `loaded` keep whatever an earlier load left there.
  std::copy(file.bytes.begin(), file.bytes.end(), font.begin());
  font.loaded = file.bytes.size();
  font.found = true;
  return FontLoad::kLoaded;
}

// Example: (0xB0, 0xA1) gives row 15, cell 0, offset 15 * 94 * 32 = 45120. A second byte of 0x41
// gives cell 65 + 95 = 160, the same as (0x41 + 256) - 0xA1.
long DoubleByteGlyphOffset(std::uint8_t first, std::uint8_t second) {
  const long row = static_cast<long>(first) - 0xA1;
  const long cell =
      second >= 0x80 ? static_cast<long>(second) - 0xA1 : static_cast<long>(second) + 95;
  return (row * 94 + cell) * static_cast<long>(DBCS_GLYPH_BYTES);
}

namespace {

// Zero is excluded, so a zero byte starts a two-byte pair, as ComposeImage's comment describes.
bool SingleByte(std::uint8_t b) { return b != 0 && b < 0x80; }

// Example: column 17, row 2 is byte 256 * 1 + 16 * 2 + 1 = 289.
std::size_t ImageIndex(int column, std::size_t row) {
  const auto k = static_cast<std::size_t>(column);
  return BLOCK_BYTES * (k / BLOCK_COLUMNS) + BLOCK_COLUMNS * row + (k % BLOCK_COLUMNS);
}

}  // namespace

void ComposeImage(const FontBuffer& font, const char* text, int n, ImageBuffer& image) {
  std::fill_n(image.begin(), IMAGE_CLEARED_BYTES, std::uint8_t{0});
  int k = 0;
  for (int i = 0; i < n;) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (SingleByte(b)) {
      const std::size_t glyph = SBCS_GLYPH_BASE + SBCS_GLYPH_BYTES * b;
      // An 8 x 16 glyph is 16 bytes, one per row. For 'A' (0x41) it starts at 27072 + 16 * 65 =
      // 28112; even code 0x7F stays well inside the buffer, so no bounds check is made.
      for (std::size_t r = 0; r < GLYPH_ROWS; ++r) image[ImageIndex(k, r)] = font[glyph + r];
      k += 1;
      i += 1;
      continue;
    }
    // A zero byte inside the text is taken as a first byte too, as the board's
    // earlier consoles did; it and its partner then compose as blank.
    const long offset = DoubleByteGlyphOffset(b, static_cast<std::uint8_t>(text[i + 1]));
    // A 16 x 16 glyph is 32 bytes, two per row: even bytes form the left column and odd bytes the
    // right. The check is against the buffer's size, not `loaded`, so a glyph past the loaded
    // bytes still composes from stale or zero bytes.
    if (offset >= 0 && static_cast<std::size_t>(offset) + DBCS_GLYPH_BYTES <= font.size()) {
      const auto glyph = static_cast<std::size_t>(offset);
      for (std::size_t r = 0; r < GLYPH_ROWS; ++r) {
        image[ImageIndex(k, r)] = font[glyph + 2 * r];
        image[ImageIndex(k + 1, r)] = font[glyph + 2 * r + 1];
      }
    } else {
      // Codes before the grid compose as a blank glyph. The columns may lie
      // beyond the cleared bytes, so they are blanked here, not left stale.
      for (std::size_t r = 0; r < GLYPH_ROWS; ++r) {
        image[ImageIndex(k, r)] = 0;
        image[ImageIndex(k + 1, r)] = 0;
      }
    }
    // Two columns are used whether the glyph was copied or blanked, matching ComposedColumns.
    k += 2;
    i += 2;
  }
}

// Checks against `loaded` rather than the buffer's size; negative offsets are skipped, so blank
// codes never count as missing.
std::optional<int> FirstGlyphPastFont(const FontBuffer& font, const char* text, int n) {
  for (int i = 0; i < n;) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (SingleByte(b)) {
      if (SBCS_GLYPH_BASE + SBCS_GLYPH_BYTES * b + SBCS_GLYPH_BYTES > font.loaded) return i;
      i += 1;
      continue;
    }
    const long offset = DoubleByteGlyphOffset(b, static_cast<std::uint8_t>(text[i + 1]));
    if (offset >= 0 && static_cast<std::size_t>(offset) + DBCS_GLYPH_BYTES > font.loaded) return i;
    i += 2;
  }
  return std::nullopt;
}

// A lone first byte at the end counts as two columns, so the result can be n + 1.
int ComposedColumns(const char* text, int n) {
  int k = 0;
  for (int i = 0; i < n;) {
    const int width = SingleByte(static_cast<std::uint8_t>(text[i])) ? 1 : 2;
    k += width;
    i += width;
  }
  return k;
}

}  // namespace korvane
