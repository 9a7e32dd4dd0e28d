#include "link/frame_writer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "link/board_frame.h"
#include "link/line_pause.h"

namespace korvane {

std::chrono::milliseconds LineDeadline(std::size_t bytes, std::chrono::milliseconds extra) {
  const auto line_ms =
      static_cast<long long>(static_cast<double>(bytes) * 1000.0 / LINE_BYTES_PER_SECOND);
  return std::chrono::milliseconds(2 * line_ms) + extra;
}

std::chrono::nanoseconds PaceWait(std::size_t byte, std::chrono::nanoseconds since_first) {
  if (byte < PACE_AHEAD_BYTES) return {};
  const std::chrono::duration<double> due((static_cast<double>(byte - PACE_AHEAD_BYTES) + 1.0) /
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

void FrameWriter::Stop() {
  {
    const std::lock_guard lock(stop_mutex_);
    stop_ = true;
  }
  stop_wake_.notify_all();
}

void FrameWriter::Sleep(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(stop_mutex_);
  stop_wake_.wait_until(lock, until, [this] { return stop_.load(); });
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
  const std::size_t taken = taken_;
  const std::size_t on_line = taken - std::min(taken, queued);
  on_line_ = on_line;
  if (!tells_queue_) return;
  // What left the driver since the last move, an earlier frame's tail too:
  // only that was on the line in between.
  const std::size_t held = queued_at_look_ + (taken - taken_at_look_);
  if (held <= queued) return;
  // The last byte's move is left out: nothing follows it to be split off, and
  // a network line holds it back until its server confirmed the frame.
  const auto now = std::chrono::steady_clock::now();
  if (on_line < frame_.size() &&
      MayHaveSplit(now - last_look_, LineTime(held - queued), timing_.board_gap)) {
    may_have_split_ = true;
  }
  last_look_ = now;
  queued_at_look_ = queued;
  taken_at_look_ = taken;
}

void FrameWriter::HandedOver(std::chrono::steady_clock::time_point now) {
  // What was handed over ahead of the line kept it busy until busy_until_.
  if (taken_ > 1 &&
      MayHaveSplit(now - last_look_,
                   std::max(busy_until_ - last_look_, std::chrono::steady_clock::duration{}),
                   timing_.board_gap)) {
    may_have_split_ = true;
  }
  last_look_ = now;
  busy_until_ = std::max(busy_until_, now) + LineTime(1);
}

void FrameWriter::Cut(FrameResult result) {
  // What reached the board is what had left the driver before the discard.
  CountLine(line_.QueuedBytes());
  line_.DiscardQueued();
  outcome_.result = result;
}

void FrameWriter::Run() {
  using Clock = std::chrono::steady_clock;
  Sleep(Clock::now() + timing_.quiet_before);
  const auto first_byte = Clock::now();
  tells_queue_ = line_.TellsQueue();
  last_look_ = busy_until_ = first_byte;
  queued_at_look_ = tells_queue_ ? line_.QueuedBytes() : 0;
  const auto deadline = first_byte + timing_.drain_deadline.value_or(LineDeadline(frame_.size()));
  const bool paced = timing_.paced && !tells_queue_;
  // Where the line's driver tells nothing, the board has the last byte only
  // once the line has had the time to carry the frame: the frame ends there,
  // so that the next sender's quiet counts from the board's last byte, and
  // its open throws away no tail of this frame.
  const auto line_end =
      paced ? first_byte + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(
                               static_cast<double>(frame_.size()) / LINE_BYTES_PER_SECOND))
            : first_byte;
  const bool marked = !stop_;
  if (marked) line_.MarkFrame(FrameMark::kGoingOut);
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
    // A peer that takes a byte now and then never stalls: the deadline counts
    // from the first byte, whatever the line took since.
    if (Clock::now() >= deadline) {
      Cut(FrameResult::kHeldUp);
      break;
    }
    if (paced) {
      const auto now = Clock::now();
      if (const auto wait = PaceWait(next, now - first_byte); wait.count() > 0) {
        // Not due yet: sleep until a few are, not byte by byte.
        Sleep(now + std::max<Clock::duration>(wait, PACE_WAKE));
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
      if (!tells_queue_) HandedOver(Clock::now());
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
      const auto now = Clock::now();
      if (on_line_ == frame_.size() && now >= line_end) break;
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
      if (now >= deadline) {
        Cut(FrameResult::kHeldUp);
        break;
      }
      // Once the driver is empty only the line's time is left to wait for.
      Sleep(on_line_ == frame_.size() ? std::min(line_end, deadline) : now + PACE_WAKE);
    }
  }
  if (outcome_.result == FrameResult::kComplete && may_have_split_) {
    outcome_.result = FrameResult::kPaused;
  }
  if (marked) {
    // A paused frame still ended with its last byte on the line.
    const bool ended =
        outcome_.result == FrameResult::kComplete || outcome_.result == FrameResult::kPaused;
    line_.MarkFrame(ended ? FrameMark::kEnded : FrameMark::kCut);
  }
  outcome_.progress = Progress();
  finished_ = true;
}

FrameOutcome WriteFrame(SerialLine& line, std::vector<std::uint8_t> frame, FrameTiming timing) {
  FrameWriter writer(line, std::move(frame), timing);
  return writer.Outcome();
}

}  // namespace korvane
