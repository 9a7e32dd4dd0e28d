// The render layer: the font buffer, the board image and the composition of
// text into it (this header), and the board line as pixels and as a picture of
// LED dots (strip.h).
//
// Principles of operation. Render turns GB2312 bytes and a font into the
// board's image and pictures of it, and knows nothing of the port, the files
// beyond the font, or the window. One composition serves all: the console
// composes a Send's frame with it, and the window's preview and the virtual
// board draw with the same functions, so each shows what the line carries.
// Its functions write into buffers the caller owns; the font and image
// buffers are large, so a caller keeps one of each, on the heap. It reports
// what a font lacks (FirstGlyphPastFont) and leaves the telling to the
// console.
//
// The board shows one line 16 pixels high. The image is a run of 256-byte
// blocks, each 16 rows of 16 byte-columns (128 x 16 pixels). The text is laid
// out in byte-columns k = 0, 1, 2, ... over the whole image: column k is
// column k % 16 of block k / 16, and its row r is image byte
// 256 * (k / 16) + 16 * r + (k % 16). Glyph bytes are copied unchanged, so the
// bit order of a byte is the font file's (ours: most significant bit leftmost).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

inline constexpr std::size_t FONT_BUF_SIZE = 300000;
inline constexpr std::size_t IMAGE_BUF_SIZE = 200000;
inline constexpr std::size_t BLOCK_BYTES = 256;
inline constexpr std::size_t BLOCK_COLUMNS = 16;
inline constexpr std::size_t GLYPH_ROWS = 16;
// Where the 8 x 16 glyph of single-byte code c lies: SBCS_GLYPH_BASE + 16 * c.
inline constexpr std::size_t SBCS_GLYPH_BASE = 27072;
inline constexpr std::size_t DBCS_GLYPH_BYTES = 32;
inline constexpr std::size_t SBCS_GLYPH_BYTES = 16;
// Composition clears only the image's first bytes; later ones keep what an
// earlier, longer text left there (the board is sent them as they are).
inline constexpr std::size_t IMAGE_CLEARED_BYTES = 20000;
// 781 whole blocks fit the image, so a text may have at most 781 * 16 - 1
// bytes: its frame carries blocks 0 to n / 16.
inline constexpr std::size_t IMAGE_BLOCKS = IMAGE_BUF_SIZE / BLOCK_BYTES;
inline constexpr int MAX_IMAGE_TEXT_BYTES = static_cast<int>(IMAGE_BLOCKS * BLOCK_COLUMNS) - 1;

// The font's glyph bytes at their offsets, and how many of them the font file
// really filled: a glyph that reaches past `loaded` is not the font's, and
// composes from whatever the buffer holds there (blank, partly blank).
// `found` tells a font file that was read, if empty, from one never found:
// a Send then lacks the whole font, not glyphs past its end.
struct FontBuffer : std::array<std::uint8_t, FONT_BUF_SIZE> {
  std::size_t loaded = 0;
  bool found = false;
};
using ImageBuffer = std::array<std::uint8_t, IMAGE_BUF_SIZE>;

enum class FontLoad {
  kLoaded,
  kNotFound,   // could not be opened (missing, not a regular file, no access)
  kReadError,  // opened, but reading failed; the buffer may be partly written
};

// Reads the first min(file length, FONT_BUF_SIZE) bytes of the font file at
// `path` into the start of `font`, sets `font.loaded` to their number and
// `font.found`; the rest of the buffer is not written. Nothing changes when it is not found.
FontLoad LoadFont(const std::string& path, FontBuffer& font);

// The font offset of the glyph for the double-byte code (first, second), or a
// negative value for codes that lie before the grid (composed blank). A second
// byte below 0x80 counts as if it were 256 larger, as the board's firmware and
// earlier consoles computed it from signed bytes.
long DoubleByteGlyphOffset(std::uint8_t first, std::uint8_t second);

// Composes the first `n` bytes of `text` into `image`: clears the first
// IMAGE_CLEARED_BYTES bytes, then copies each character's glyph into
// consecutive byte-columns. A byte below 0x80 is a single-byte character; a
// byte of 0x80 or above starts a double-byte one with the byte after it (for a
// lone first byte at the end that is the terminating zero: text[n] must be
// readable). The caller keeps n <= MAX_IMAGE_TEXT_BYTES.
void ComposeImage(const FontBuffer& font, const char* text, int n, ImageBuffer& image);

// The byte index in `text` of the first of its first `n` bytes' characters
// whose glyph reaches past the bytes the font loaded; nothing when every
// glyph is the font's. Codes before the grid, which compose blank by design,
// never count. Reads text[n] as ComposeImage does.
std::optional<int> FirstGlyphPastFont(const FontBuffer& font, const char* text, int n);

// The number of byte-columns the first `n` bytes of `text` take: n, or n + 1
// when the text ends in a lone first byte of a double-byte character.
int ComposedColumns(const char* text, int n);

}  // namespace korvane
