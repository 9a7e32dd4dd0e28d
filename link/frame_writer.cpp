#include "link/frame_writer.h"

#include <algorithm>
#include <utility>

#include "link/board_frame.h"

namespace korvane {

std::chrono::milliseconds LineDeadline(std::size_t bytes) {
  const auto line_ms =
      static_cast<long long>(static_cast<double>(bytes) * 1000.0 / LINE_BYTES_PER_SECOND);
  return std::chrono::milliseconds(2 * line_ms + 5000);
}

FrameWriter::FrameWriter(SerialLine& line, std::vector<std::uint8_t> frame,
                         std::optional<std::chrono::milliseconds> drain_deadline)
    : line_(line),
      frame_(std::move(frame)),
      drain_deadline_(drain_deadline.value_or(LineDeadline(frame_.size()))),
      thread_([this] { Run(); }) {}

FrameWriter::~FrameWriter() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

FrameProgress FrameWriter::Progress() const {
  // on_line_ first: both only grow and on_line_ never passes taken_, so the
  // pair read this way never shows more on the line than was taken.
  const std::size_t on_line = on_line_;
  return {taken_, on_line, frame_.size()};
}

FrameOutcome FrameWriter::Outcome() {
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

void FrameWriter::EndStopped() {
  // What reached the board is what had left the driver before the discard.
  on_line_ = taken_ - std::min<std::size_t>(taken_, line_.QueuedBytes());
  line_.DiscardQueued();
  outcome_.result = FrameResult::kStopped;
}

void FrameWriter::Run() {
  const auto deadline = std::chrono::steady_clock::now() + drain_deadline_;
  const auto count_line = [this] {
    on_line_ = taken_ - std::min<std::size_t>(taken_, line_.QueuedBytes());
  };
  std::size_t next = 0;
  while (next < frame_.size()) {
    if (stop_) {
      EndStopped();
      break;
    }
    const SerialLine::Offer offer = line_.OfferByte(frame_[next]);
    if (offer.error) {
      count_line();
      outcome_.result = FrameResult::kWriteFailed;
      outcome_.error = offer.error;
      break;
    }
    if (offer.taken) {
      taken_ = ++next;
      // The driver's queue is asked after every few bytes, not every one:
      // the line moves a byte a millisecond.
      if (next % 16 == 0 || next == frame_.size()) count_line();
      continue;
    }
    count_line();
    if (const auto error = line_.WaitForRoom(WRITER_WAIT)) {
      outcome_.result = FrameResult::kWriteFailed;
      outcome_.error = error;
      break;
    }
  }
  if (next == frame_.size()) {
    for (;;) {
      count_line();
      if (on_line_ == frame_.size()) break;
      if (stop_) {
        EndStopped();
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        outcome_.result = FrameResult::kHeldUp;
        break;
      }
      std::this_thread::sleep_for(WRITER_WAIT);
    }
  }
  outcome_.progress = Progress();
  finished_ = true;
}

FrameOutcome WriteFrame(SerialLine& line, std::vector<std::uint8_t> frame) {
  FrameWriter writer(line, std::move(frame));
  return writer.Outcome();
}

}  // namespace korvane
