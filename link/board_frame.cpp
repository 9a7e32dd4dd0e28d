#include "link/board_frame.h"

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
  const auto header = FrameHeader(n);
  std::vector<std::uint8_t> frame(header.begin(), header.end());
  const std::size_t image_bytes = FrameSize(n) - FRAME_HEADER_BYTES;
  frame.insert(frame.end(), image.begin(), image.begin() + static_cast<long>(image_bytes));
  return frame;
}

}  // namespace korvane
