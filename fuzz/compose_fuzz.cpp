// The composer and the frame over any text the board takes: every byte of the
// image is what the image layout says (a glyph byte for a composed column,
// zero in the rest of the cleared part, else what an earlier text left), no
// byte beside the image changes, and the frame is its header and blocks 0 to
// n / 16 of the image.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "link/board_frame.h"
#include "render/board_image.h"

namespace {

using korvane::BLOCK_BYTES;
using korvane::BLOCK_COLUMNS;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A font whose bytes differ from their neighbours', so a misplaced one shows.
const korvane::FontBuffer& Font() {
  static const auto font = [] {
    auto made = std::make_unique<korvane::FontBuffer>();
    for (std::size_t i = 0; i < made->size(); ++i) (*made)[i] = (i * 7 + i / 251) & 0xFF;
    return made;
  }();
  return *font;
}

constexpr std::uint8_t kGuard = 0x5A;

// The image with room on both sides, where nothing may be written.
struct GuardedImage {
  std::array<std::uint8_t, 64> before;
  korvane::ImageBuffer image;
  std::array<std::uint8_t, 64> after;
};

// Where a composed column's glyph bytes come from: row r is font byte
// start + step * r; blank for codes outside the font.
struct ColumnSource {
  long start = -1;
  std::size_t step = 1;
};

std::vector<ColumnSource> Columns(const std::string& text, int n) {
  std::vector<ColumnSource> columns;
  for (int i = 0; i < n;) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b != 0 && b < 0x80) {
      columns.push_back({static_cast<long>(korvane::SBCS_GLYPH_BASE + 16 * b), 1});
      i += 1;
      continue;
    }
    long offset = korvane::DoubleByteGlyphOffset(b, static_cast<std::uint8_t>(text[i + 1]));
    if (offset < 0 || static_cast<std::size_t>(offset) + 32 > korvane::FONT_BUF_SIZE) offset = -1;
    columns.push_back({offset, 2});
    columns.push_back({offset < 0 ? -1 : offset + 1, 2});
    i += 2;
  }
  return columns;
}

// Every byte of `image` against the layout. Not traced for coverage: its
// comparisons say nothing of the composer's paths, and would cost most of the run.
__attribute__((no_sanitize("coverage"))) void CheckImage(const korvane::ImageBuffer& image,
                                                         const korvane::ImageBuffer& earlier,
                                                         const std::vector<ColumnSource>& columns) {
  const korvane::FontBuffer& font = Font();
  // Byte c of row r of block b is row r of byte-column 16 * b + c.
  std::size_t i = 0;
  for (std::size_t block = 0; i < image.size(); ++block) {
    for (std::size_t row = 0; row < korvane::GLYPH_ROWS && i < image.size(); ++row) {
      for (std::size_t c = 0; c < BLOCK_COLUMNS; ++c, ++i) {
        const std::size_t column = BLOCK_COLUMNS * block + c;
        std::uint8_t expected = i < korvane::IMAGE_CLEARED_BYTES ? 0 : earlier[i];
        if (column < columns.size()) {
          const ColumnSource& source = columns[column];
          expected = source.start < 0 ? 0 : font[source.start + source.step * row];
        }
        Check(image[i] == expected);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int n = static_cast<int>(std::min<std::size_t>(size, korvane::MAX_IMAGE_TEXT_BYTES));
  // The terminating zero that a lone first byte at the end pairs with.
  const std::string text = std::string(reinterpret_cast<const char*>(data), n) + '\0';
  static const auto earlier = [] {
    auto made = std::make_unique<korvane::ImageBuffer>();
    for (std::size_t i = 0; i < made->size(); ++i) (*made)[i] = (i * 13 + 7) & 0xFF;
    return made;
  }();
  static auto guarded = std::make_unique<GuardedImage>();
  guarded->before.fill(kGuard);
  guarded->after.fill(kGuard);
  guarded->image = *earlier;

  korvane::ComposeImage(Font(), text.data(), n, guarded->image);

  Check(std::all_of(guarded->before.begin(), guarded->before.end(),
                    [](std::uint8_t b) { return b == kGuard; }));
  Check(std::all_of(guarded->after.begin(), guarded->after.end(),
                    [](std::uint8_t b) { return b == kGuard; }));
  Check(korvane::ComposedColumns(text.data(), n) == static_cast<int>(Columns(text, n).size()));
  CheckImage(guarded->image, *earlier, Columns(text, n));

  const std::vector<std::uint8_t> frame = korvane::FrameBytes(guarded->image, n);
  const std::size_t blocks = static_cast<std::size_t>(n) / BLOCK_COLUMNS + 1;
  Check(frame.size() == korvane::FRAME_HEADER_BYTES + BLOCK_BYTES * blocks);
  Check(frame.size() == korvane::FrameSize(n));
  Check(frame[0] == 0x01 && frame[1] == (blocks - 1) % 256 && frame[2] == n % 16 &&
        frame[3] == 0x0D);
  Check(
      std::equal(frame.begin() + korvane::FRAME_HEADER_BYTES, frame.end(), guarded->image.begin()));
  return 0;
}
