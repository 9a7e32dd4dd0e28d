// The board frame: a four-byte header, then image blocks 0 to n / 16.
//
//   0x01, (n / 16) & 0xFF, n % 16, 0x0D, image bytes 0 .. 256 * (n / 16 + 1) - 1
//
// for a text of n bytes. The header keeps only the low 8 bits of the block
// count; there is no length field, checksum or trailer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/board_image.h"

namespace korvane {

inline constexpr std::size_t FRAME_HEADER_BYTES = 4;
// The line: 9600 baud, ten bit times a byte (start, 8 data bits, stop).
inline constexpr double LINE_BYTES_PER_SECOND = 9600.0 / 10;

// Bytes in the frame for a text of n bytes: 4 + 256 * (n / 16 + 1).
std::size_t FrameSize(int n);
std::array<std::uint8_t, FRAME_HEADER_BYTES> FrameHeader(int n);
// The whole frame for n (0 <= n <= MAX_IMAGE_TEXT_BYTES) over `image`.
std::vector<std::uint8_t> FrameBytes(const ImageBuffer& image, int n);

}  // namespace korvane
