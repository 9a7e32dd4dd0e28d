/*
 * Turns a board image, bytes laid out in blocks with one bit per pixel, into pictures: a plain 0/1
 * pixel strip, or an RGBA raster that draws each bit as an LED dot in a pitch-sized cell. Every
 * reader goes through ColumnByte, so bytes past image_bytes read as unlit. RenderLeds draws one
 * strip of columns. RenderLedRow cuts the columns into rows of whole blocks and pads each row to a
 * common width. RenderLedRows stacks those rows, counted by LedRowCount, into one raster.
 */
#include "render/strip.h"

#include <algorithm>
#include <cstring>

#include "render/board_image.h"

namespace korvane {

namespace {

std::uint8_t ColumnByte(const std::uint8_t* image, std::size_t image_bytes, std::size_t column,
                        std::size_t row) {
  // Within a block the bytes run row by row, BLOCK_COLUMNS to a row, so a column's byte for a row
  // comes from its block, its row and its place in the block's row.
  const std::size_t at =
      BLOCK_BYTES * (column / BLOCK_COLUMNS) + BLOCK_COLUMNS * row + column % BLOCK_COLUMNS;
  // A byte past the end reads as 0, with every pixel unlit, so a short image draws blank columns
  // instead of reading beyond its bytes.
  return at < image_bytes ? image[at] : 0;
}

void PutPixel(std::uint8_t* at, const Rgba& colour) { std::memcpy(at, colour.data(), 4); }

// Which pixels of one row of a dot cell belong to the dot: a dot of 4 pixels
// or more has its corners cut so that it reads as round.
std::vector<bool> DotProfile(int pitch, int dot, int dy) {
  std::vector<bool> in_dot(static_cast<std::size_t>(pitch), false);
  // The dot sits in the top-left dot-by-dot square of the cell, so every row below it is all gap.
  if (dy >= dot) return in_dot;
  const double half = dot / 2.0;
  for (int dx = 0; dx < dot; ++dx) {
    const double x = dx + 0.5 - half;
    const double y = dy + 0.5 - half;
    // The 0.25 slack keeps the edge pixels. With dot 4, half is 2, and row 0 (y -1.5) keeps dx 1
    // and 2 (2.5 <= 4.25) but cuts dx 0 and 3 (4.5), giving .XX. ; smaller dots stay square.
    in_dot[static_cast<std::size_t>(dx)] = dot < 4 || x * x + y * y <= half * half + 0.25;
  }
  return in_dot;
}

}  // namespace

Strip StripPixels(const std::uint8_t* image, std::size_t image_bytes, int columns) {
  Strip strip;
  const std::size_t count = columns > 0 ? static_cast<std::size_t>(columns) : 0;
  strip.width = static_cast<int>(count * 8);
  strip.lit.assign(count * 8 * STRIP_HEIGHT, 0);
  for (std::size_t row = 0; row < STRIP_HEIGHT; ++row) {
    std::uint8_t* out = strip.lit.data() + row * count * 8;
    for (std::size_t column = 0; column < count; ++column) {
      const std::uint8_t byte = ColumnByte(image, image_bytes, column, row);
      // Each pixel takes one byte, 0 or 1, with the byte's top bit leftmost: 0xA0 gives 1 0 1 0 0
      // 0 0 0.
      for (int bit = 0; bit < 8; ++bit) *out++ = (byte >> (7 - bit)) & 1;
    }
  }
  return strip;
}

LedRaster RenderLeds(const std::uint8_t* image, std::size_t image_bytes, int columns,
                     const LedStyle& style) {
  // Pitch is at least 1 and dot lies between 1 and pitch, so every cell holds its whole dot; band
  // adds that many background rows under the dots.
  const int pitch = std::max(1, style.pitch);
  const int dot = std::clamp(style.dot, 1, pitch);
  const int band = std::max(0, style.mark_band);
  const std::size_t count = columns > 0 ? static_cast<std::size_t>(columns) : 0;
  const std::size_t byte_span = 8 * static_cast<std::size_t>(pitch) * 4;  // one byte-column, RGBA
  LedRaster raster;
  raster.width = static_cast<int>(count * 8 * pitch);
  raster.height = STRIP_HEIGHT * pitch + band;
  const std::size_t stride = static_cast<std::size_t>(raster.width) * 4;
  raster.rgba.resize(stride * raster.height);
  if (count == 0) return raster;  // no pixels to draw

  // Each raster row is a run of byte-columns, so it is built from a table of
  // what every byte value looks like in that row of the dots: one table for
  // each row of a dot cell, made once. Rows whose dot profile repeats the row
  // above are copied whole. This keeps a strip of thousands of columns to a
  // few passes over memory.
  std::vector<std::vector<std::uint8_t>> tables(static_cast<std::size_t>(pitch));
  std::vector<bool> repeats_above(static_cast<std::size_t>(pitch), false);
  for (int dy = 0; dy < pitch; ++dy) {
    const std::vector<bool> profile = DotProfile(pitch, dot, dy);
    // Each run of equal profiles, such as a square dot's rows up to dot and the empty rows after
    // it, gets one table. Row 0 never counts as a repeat, so a copied row always has an earlier
    // row of the same cell to read.
    repeats_above[static_cast<std::size_t>(dy)] =
        dy > 0 && profile == DotProfile(pitch, dot, dy - 1);
    if (repeats_above[static_cast<std::size_t>(dy)]) continue;
    std::vector<std::uint8_t>& table = tables[static_cast<std::size_t>(dy)];
    table.resize(256 * byte_span);
    for (int value = 0; value < 256; ++value) {
      std::uint8_t* entry = table.data() + value * byte_span;
      for (int bit = 0; bit < 8; ++bit) {
        // Each of a byte's 8 bits fills pitch pixels: the lit or unlit colour where the profile
        // has the dot, and background elsewhere.
        const Rgba& on = (value >> (7 - bit)) & 1 ? style.lit : style.unlit;
        for (int dx = 0; dx < pitch; ++dx) {
          PutPixel(entry + (bit * pitch + dx) * 4,
                   profile[static_cast<std::size_t>(dx)] ? on : style.background);
        }
      }
    }
  }
  for (int y = 0; y < STRIP_HEIGHT; ++y) {
    for (int dy = 0; dy < pitch; ++dy) {
      std::uint8_t* out = raster.rgba.data() + stride * (static_cast<std::size_t>(y) * pitch + dy);
      if (repeats_above[static_cast<std::size_t>(dy)]) {
        // The row above is already written, from its table or by this same copy, because dy counts
        // up within each cell.
        std::memcpy(out, out - stride, stride);
        continue;
      }
      const std::uint8_t* table = tables[static_cast<std::size_t>(dy)].data();
      for (std::size_t column = 0; column < count; ++column) {
        const std::uint8_t byte =
            ColumnByte(image, image_bytes, column, static_cast<std::size_t>(y));
        // A byte value picks its table entry: byte_span bytes of ready RGBA, copied whole.
        std::memcpy(out + column * byte_span, table + byte * byte_span, byte_span);
      }
    }
  }
  // The band under the dots is background only.
  for (int y = STRIP_HEIGHT * pitch; y < raster.height; ++y) {
    std::uint8_t* out = raster.rgba.data() + stride * y;
    for (int x = 0; x < raster.width; ++x) PutPixel(out + x * 4, style.background);
  }
  const std::size_t blocks = (count + BLOCK_COLUMNS - 1) / BLOCK_COLUMNS;
  for (std::size_t block = 1; block < blocks; ++block) {
    // Each boundary after the first block gets a one-pixel mark on the last pixel column before
    // it, drawn over the whole height, band included. A strip of one block gets none.
    const std::size_t x = block * BLOCK_PIXELS * pitch - 1;
    for (int y = 0; y < raster.height; ++y)
      PutPixel(raster.rgba.data() + stride * y + x * 4, style.block_mark);
  }
  return raster;
}

int LedRowCount(int columns, int blocks_per_row) {
  const int row_columns = static_cast<int>(BLOCK_COLUMNS) * std::max(1, blocks_per_row);
  // Rows of whole blocks are rounded up and never fewer than 1: with row_columns 100, 250 columns
  // give 3 rows and 0 columns give 1.
  return std::max(1, (std::max(0, columns) + row_columns - 1) / row_columns);
}

LedRaster RenderLedRow(const std::uint8_t* image, std::size_t image_bytes, int columns,
                       int blocks_per_row, int row, const LedStyle& style) {
  const std::size_t row_columns =
      BLOCK_COLUMNS * static_cast<std::size_t>(std::max(1, blocks_per_row));
  const std::size_t count = columns > 0 ? static_cast<std::size_t>(columns) : 0;
  // first is a multiple of row_columns and so of BLOCK_COLUMNS, so offset lands on a block start
  // and ColumnByte's indexing works from there unchanged. A row past the end gets first equal to
  // count and draws no columns.
  const std::size_t first =
      std::min(count, row_columns * static_cast<std::size_t>(std::max(0, row)));
  const std::size_t offset = first / BLOCK_COLUMNS * BLOCK_BYTES;
  LedRaster drawn = RenderLeds(image + std::min(offset, image_bytes),
                               image_bytes > offset ? image_bytes - offset : 0,
                               static_cast<int>(std::min(row_columns, count - first)), style);
  // Every row is as wide as the widest, min(row_columns, count) columns, so that the rows stack; a
  // shorter last row is padded on the right with background.
  const int width = static_cast<int>(std::min(row_columns, count) * 8) * std::max(1, style.pitch);
  if (drawn.width == width) return drawn;
  LedRaster row_raster;
  row_raster.width = width;
  row_raster.height = drawn.height;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t drawn_stride = static_cast<std::size_t>(drawn.width) * 4;
  row_raster.rgba.resize(stride * drawn.height);
  for (int y = 0; y < drawn.height; ++y) {
    std::uint8_t* out = row_raster.rgba.data() + stride * y;
    // drawn has no pixels when its row held no columns, and then the whole row is background.
    if (drawn_stride > 0) std::memcpy(out, drawn.rgba.data() + drawn_stride * y, drawn_stride);
    for (std::size_t x = drawn_stride; x < stride; x += 4) PutPixel(out + x, style.background);
  }
  return row_raster;
}

LedRaster RenderLedRows(const std::uint8_t* image, std::size_t image_bytes, int columns,
                        int blocks_per_row, const LedStyle& style) {
  const int rows = LedRowCount(columns, blocks_per_row);
  LedRaster all;
  for (int row = 0; row < rows; ++row) {
    const LedRaster drawn = RenderLedRow(image, image_bytes, columns, blocks_per_row, row, style);
    if (row == 0) {
      all.width = drawn.width;
      // All rows share width and height, so the first row's size times rows is the total.
      all.rgba.reserve(drawn.rgba.size() * static_cast<std::size_t>(rows));
    }
    // Rows of equal width stack by appending their bytes in order.
    all.rgba.insert(all.rgba.end(), drawn.rgba.begin(), drawn.rgba.end());
    all.height += drawn.height;
  }
  return all;
}

}  // namespace korvane
