// Any frame's image as the board's picture: WritePicture makes a PNG file
// that libpng reads back whole, as wide as a row of blocks and as high as
// the rows of them, or (no columns) no file at all, and leaves nothing else
// beside it.
//
// The input: two bytes, the columns (little end first, at most
// kMaxColumns), then the image.
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/png_picture.h"
#include "render/strip.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Two rows of blocks (a block is 128 columns): rows drawn apart, and quick to
// encode.
constexpr int kMaxColumns = korvane::PICTURE_BLOCKS_PER_ROW * 128 + 200;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korvane::fuzz::ScratchFolder folder;
  if (size < 2) return 0;
  const int columns = (data[0] | (data[1] << 8)) % (kMaxColumns + 1);
  const std::uint8_t* image = data + 2;
  const std::size_t image_bytes = size - 2;
  const fs::path picture = folder.path / "board.png";
  std::error_code ignored;
  fs::remove(picture, ignored);

  const auto error = korvane::WritePicture(picture.string(), image, image_bytes, columns);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path)) ++entries;
  if (columns == 0) {
    Check(entries == 0);
    return 0;
  }
  Check(!error && entries == 1);

  const korvane::LedStyle style;
  const korvane::LedRaster first =
      korvane::RenderLedRow(image, image_bytes, columns, korvane::PICTURE_BLOCKS_PER_ROW, 0, style);
  const int rows = korvane::LedRowCount(columns, korvane::PICTURE_BLOCKS_PER_ROW);

  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  Check(png_image_begin_read_from_file(&read, picture.c_str()) != 0);
  Check(read.width == static_cast<png_uint_32>(first.width));
  Check(read.height == static_cast<png_uint_32>(first.height) * static_cast<png_uint_32>(rows));
  read.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
  Check(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr) != 0);
  Check(std::equal(first.rgba.begin(), first.rgba.end(), pixels.begin()));
  png_image_free(&read);
  return 0;
}
