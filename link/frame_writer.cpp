#include "link/frame_writer.h"

#include <algorithm>
#include <utility>

#include "link/board_frame.h"

namespace korvane {

std::chrono::milliseconds LineDeadline(std::size_t bytes, std::chrono::milliseconds extra) {
  const auto line_ms =
      static_cast<long long>(static_cast<double>(bytes) * 1000.0 / LINE_BYTES_PER_SECOND);
  return std::chrono::milliseconds(2 * line_ms) + extra;
}

std::chrono::nanoseconds PaceWait(std::size_t byte, std::chrono::nanoseconds since_first) {
  if (byte < PACE_AHEAD) return {};
  const std::chrono::duration<double> due((static_cast<double>(byte - PACE_AHEAD) + 1.0) /
                                          LINE_BYTES_PER_SECOND);
  return std::max(std::chrono::ceil<std::chrono::nanoseconds>(due) - since_first,
                  std::chrono::nanoseconds{});
}

FrameWriter::FrameWriter(SerialLine& line, std::vector<std::uint8_t> frame, FrameTiming timing)
    : line_(line), frame_(std::move(frame)), timing_(timing), thread_([this] { Run(); }) {}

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

void FrameWriter::CountLine(std::size_t queued) {
  on_line_ = taken_ - std::min<std::size_t>(taken_, queued);
}

void FrameWriter::Cut(FrameResult result) {
  // What reached the board is what had left the driver before the discard.
  CountLine(line_.QueuedBytes());
  line_.DiscardQueued();
  outcome_.result = result;
}

void FrameWriter::Run() {
  using Clock = std::chrono::steady_clock;
  const auto quiet_end = Clock::now() + timing_.quiet_before;
  while (!stop_ && Clock::now() < quiet_end) std::this_thread::sleep_for(WRITER_WAIT);
  const auto first_byte = Clock::now();
  const auto deadline = first_byte + timing_.drain_deadline.value_or(LineDeadline(frame_.size()));
  const bool paced = timing_.paced && !line_.TellsQueue();
  // Since when the line has taken no byte while its driver's queue did not
  // shrink; nothing while it moves.
  bool stuck = false;
  Clock::time_point stuck_since;
  std::size_t stuck_queued = 0;
  std::size_t next = 0;
  while (next < frame_.size()) {
    if (stop_) {
      Cut(FrameResult::kStopped);
      break;
    }
    if (paced) {
      if (const auto wait = PaceWait(next, Clock::now() - first_byte); wait.count() > 0) {
        std::this_thread::sleep_for(std::min<Clock::duration>(wait, WRITER_WAIT));
        continue;
      }
    }
    const SerialLine::Offer offer = line_.OfferByte(frame_[next]);
    if (offer.error) {
      CountLine(line_.QueuedBytes());
      outcome_.result = FrameResult::kWriteFailed;
      outcome_.error = offer.error;
      break;
    }
    if (offer.taken) {
      taken_ = ++next;
      stuck = false;
      // The driver's queue is asked after every few bytes, not every one:
      // the line moves a byte a millisecond.
      if (next % 16 == 0 || next == frame_.size()) CountLine(line_.QueuedBytes());
      continue;
    }
    const std::size_t queued = line_.QueuedBytes();
    CountLine(queued);
    const auto now = Clock::now();
    if (!stuck || queued < stuck_queued) stuck_since = now;
    stuck = true;
    stuck_queued = queued;
    if (now - stuck_since >= timing_.stall) {
      Cut(FrameResult::kStalled);
      break;
    }
    if (const auto error = line_.WaitForRoom(WRITER_WAIT)) {
      outcome_.result = FrameResult::kWriteFailed;
      outcome_.error = error;
      break;
    }
  }
  if (next == frame_.size()) {
    for (;;) {
      line_.Poll();
      CountLine(line_.QueuedBytes());
      if (on_line_ == frame_.size()) break;
      // A connection the server closed while the last bytes went out.
      if (auto error = line_.Failure()) {
        outcome_.result = FrameResult::kWriteFailed;
        outcome_.error = std::move(error);
        break;
      }
      if (stop_) {
        Cut(FrameResult::kStopped);
        break;
      }
      if (Clock::now() >= deadline) {
        Cut(FrameResult::kHeldUp);
        break;
      }
      std::this_thread::sleep_for(WRITER_WAIT);
    }
  }
  outcome_.progress = Progress();
  finished_ = true;
}

FrameOutcome WriteFrame(SerialLine& line, std::vector<std::uint8_t> frame, FrameTiming timing) {
  FrameWriter writer(line, std::move(frame), timing);
  return writer.Outcome();
}

}  // namespace korvane
