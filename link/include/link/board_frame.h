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
#include <optional>

#include "platform/serial_line.h"
#include "platform/system_error.h"
#include "render/board_image.h"

namespace korvane {

inline constexpr std::size_t FRAME_HEADER_BYTES = 4;
// The line: 9600 baud, ten bit times a byte (start, 8 data bits, stop).
inline constexpr double LINE_BYTES_PER_SECOND = 9600.0 / 10;

// Bytes in the frame for a text of n bytes: 4 + 256 * (n / 16 + 1).
std::size_t FrameSize(int n);
std::array<std::uint8_t, FRAME_HEADER_BYTES> FrameHeader(int n);

// Watches a transmission: told how far it got, and asked whether to go on.
class SendObserver {
 public:
  virtual ~SendObserver() = default;
  // Called after every byte written.
  virtual void OnProgress(std::size_t written, std::size_t total) = 0;
  // Checked before every byte; true ends the frame there.
  virtual bool StopRequested() = 0;
};

enum class FrameResult {
  kComplete,     // every byte was written
  kWriteFailed,  // a write failed; nothing after that byte was tried
  kStopped,      // the observer asked to stop; the board has part of the frame
};

struct FrameOutcome {
  FrameResult result = FrameResult::kComplete;
  std::size_t written = 0;           // bytes written, header included
  std::size_t total = 0;             // FrameSize(n)
  std::optional<SystemError> error;  // kWriteFailed: why
};

// Writes the frame for n (0 <= n <= MAX_IMAGE_TEXT_BYTES) from `image` to
// `line`, one byte per write.
FrameOutcome SendFrame(SerialLine& line, const ImageBuffer& image, int n,
                       SendObserver* observer = nullptr);

}  // namespace korvane
