#include "link/board_frame.h"

#include <utility>

namespace korvane {

std::size_t FrameSize(int n) {
  return FRAME_HEADER_BYTES + BLOCK_BYTES * (static_cast<std::size_t>(n) / BLOCK_COLUMNS + 1);
}

std::array<std::uint8_t, FRAME_HEADER_BYTES> FrameHeader(int n) {
  const auto groups = static_cast<unsigned>(n) / BLOCK_COLUMNS;
  const auto rest = static_cast<unsigned>(n) % BLOCK_COLUMNS;
  return {0x01, static_cast<std::uint8_t>(groups & 0xFF), static_cast<std::uint8_t>(rest), 0x0D};
}

FrameOutcome SendFrame(SerialLine& line, const ImageBuffer& image, int n, SendObserver* observer) {
  FrameOutcome outcome;
  outcome.total = FrameSize(n);
  const auto header = FrameHeader(n);
  for (std::size_t i = 0; i < outcome.total; ++i) {
    if (observer != nullptr && observer->StopRequested()) {
      outcome.result = FrameResult::kStopped;
      return outcome;
    }
    const std::uint8_t byte = i < FRAME_HEADER_BYTES ? header[i] : image[i - FRAME_HEADER_BYTES];
    if (auto error = line.WriteByte(byte)) {
      outcome.result = FrameResult::kWriteFailed;
      outcome.error = std::move(error);
      return outcome;
    }
    outcome.written = i + 1;
    if (observer != nullptr) observer->OnProgress(outcome.written, outcome.total);
  }
  return outcome;
}

}  // namespace korvane
