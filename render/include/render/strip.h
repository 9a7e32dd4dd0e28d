// The board line as pixels, and as a picture of LED dots.
//
// A strip is the first `columns` byte-columns of a board image: 8 * columns
// pixels wide and 16 high, in the image layout of board_image.h (byte-column
// k, row r is image byte 256 * (k / 16) + 16 * r + k % 16; the most
// significant bit of a byte is the leftmost pixel). The LED-dot picture is
// the one renderer behind both the virtual board's view and the window's live
// preview, so the two always show the same pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

inline constexpr int STRIP_HEIGHT = 16;
inline constexpr int BLOCK_PIXELS = 128;  // a block's width in pixels

struct Strip {
  int width = 0;                  // pixels: 8 * columns
  std::vector<std::uint8_t> lit;  // width * STRIP_HEIGHT, row-major; 1 lit, 0 dark
  bool Lit(int x, int y) const { return lit[static_cast<std::size_t>(y) * width + x] != 0; }
  bool operator==(const Strip&) const = default;
};

// The pixels of the first `columns` byte-columns of `image`, which holds
// `image_bytes` bytes. Bytes a column would need beyond image_bytes count as
// dark, so a short (partly received) image is safe to draw.
Strip StripPixels(const std::uint8_t* image, std::size_t image_bytes, int columns);

using Rgba = std::array<std::uint8_t, 4>;

struct LedStyle {
  int pitch = 5;  // pixels from one LED's centre to the next; at least 1
  int dot = 4;    // the dot's diameter in pixels, 1 to pitch; dots of 4 or more are rounded
  Rgba lit = {255, 170, 20, 255};  // amber
  Rgba unlit = {48, 30, 22, 255};  // a dark LED
  Rgba background = {12, 10, 10, 255};
  Rgba block_mark = {110, 110, 120, 255};
  int mark_band = 3;  // rows under the dots where block boundaries are ticked; 0 for none
};

struct LedRaster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, row-major, no padding
  bool operator==(const LedRaster&) const = default;
};

// The strip of `columns` byte-columns drawn as LED dots: width 8 * columns *
// pitch, height 16 * pitch + mark_band. A block boundary is a one-pixel line
// in the gap before the block's first dot column, running down into the mark
// band (none before block 0). Out-of-range style values are clamped.
LedRaster RenderLeds(const std::uint8_t* image, std::size_t image_bytes, int columns,
                     const LedStyle& style);

// How many blocks a row of a picture file holds (see RenderLedRows).
inline constexpr int PICTURE_BLOCKS_PER_ROW = 8;

// The same strip cut into rows of at most `blocks_per_row` blocks, stacked
// top to bottom, each as RenderLeds draws it, for a picture that stays viewable
// when the strip is hundreds of blocks long. Rows narrower than the first are
// filled out with the background.
LedRaster RenderLedRows(const std::uint8_t* image, std::size_t image_bytes, int columns,
                        int blocks_per_row, const LedStyle& style);

// The rows of that picture one at a time, for a picture too long to hold
// whole: LedRowCount() rows (at least 1), each as wide and as high as the
// first; RenderLedRow draws row `row`, 0 to LedRowCount() - 1.
int LedRowCount(int columns, int blocks_per_row);
LedRaster RenderLedRow(const std::uint8_t* image, std::size_t image_bytes, int columns,
                       int blocks_per_row, int row, const LedStyle& style);

}  // namespace korvane
