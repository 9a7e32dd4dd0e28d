#include "link/board_frame.h"

#include <algorithm>

namespace korvane {

std::size_t FrameSize(int n) {
  return FRAME_HEADER_BYTES + BLOCK_BYTES * (static_cast<std::size_t>(n) / BLOCK_COLUMNS + 1);
}

std::array<std::uint8_t, FRAME_HEADER_BYTES> FrameHeader(int n) {
  const auto groups = static_cast<unsigned>(n) / BLOCK_COLUMNS;
  const auto rest = static_cast<unsigned>(n) % BLOCK_COLUMNS;
  return {0x01, static_cast<std::uint8_t>(groups & 0xFF), static_cast<std::uint8_t>(rest), 0x0D};
}

std::vector<std::uint8_t> FrameBytes(const ImageBuffer& image, int n) {
  // Sized once and copied into place: growing it from the header makes GCC 12
  // see a read past the header's four bytes that is not there.
  std::vector<std::uint8_t> frame(FrameSize(n));
  const auto header = FrameHeader(n);
  std::copy(header.begin(), header.end(), frame.begin());
  std::copy_n(image.begin(), frame.size() - FRAME_HEADER_BYTES,
              frame.begin() + static_cast<long>(FRAME_HEADER_BYTES));
  return frame;
}

}  // namespace korvane
