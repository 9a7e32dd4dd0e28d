// Writes one board frame to the serial line on a thread of its own, so that
// whoever started it (a window's thread, korvane-send) never waits on the
// port and can stop it at any moment.
//
// Principles of operation. The writer hands the frame to the line one byte
// per call and never waits without a bound: when the driver has no room it
// waits for room at most WRITER_WAIT, then looks whether it was stopped. A
// line that takes no byte and sends none of what its driver holds for
// LINE_STALL is held up: the frame ends there. It waits for the driver to put
// the last byte on the line, and the whole frame leaves the driver by
// LineDeadline from its first byte, or it is held up: a peer that takes a
// byte now and then never stalls, and never keeps a frame going past that.
// A frame that left whole but whose line may have gone quiet for the board's
// gap on the way (link/line_pause.h) ends as paused, not complete. Stop ends the frame after the
// byte being written; Stop and a held-up line both throw away what the driver still holds, so the
// board stops receiving at once and the next frame starts clean. Progress counts what is on the
// line: bytes taken less what the driver still holds (on a line whose driver does not tell, such as
// a pseudo-terminal, that is every byte taken). On such a line the writer paces itself instead: it
// hands over no more than the line carries since the frame's first byte, and PACE_AHEAD_BYTES more,
// so that progress and what a Stop says reached the board stay that close to what the board has. It
// wakes only every PACE_WAKE for that and then hands over, one call each, the bytes that fell due
// since, and its frame is out once the line has had the time to carry it. The writer marks the
// frame in the port's record (SerialLine::MarkFrame) as going out before its first byte and as
// ended or cut once it is over, so that the next sender knows how long the line has been quiet
// (link/line_quiet.h). The line belongs to the writer from its start until Finished(); the frame
// bytes are its own copy.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "link/frame_outcome.h"
#include "platform/serial_line.h"
#include "platform/system_error.h"

namespace korvane {

// How long the writer waits for the driver's room, or for its queue to
// empty, before it looks again whether it was stopped.
inline constexpr std::chrono::milliseconds WRITER_WAIT{10};

// How far a writer pacing itself runs ahead of the line: enough that the
// driver never runs dry between two of its wake-ups.
inline constexpr std::size_t PACE_AHEAD_BYTES = 512;

// How often a writer pacing itself wakes to hand over what fell due: some 29
// bytes at a time, each by its own write call. The write calls are most of
// its cost; every 20 ms the wake-ups add a tenth more, every 50 ms a board
// that reads as fast as the bytes come (a test's, on a pseudo-terminal) sees
// gaps of 50 ms and more under load, too near its own. The line stays at
// least 500 ms ahead of the board, Stop wakes the writer at once, and
// progress moves 33 times a second.
inline constexpr std::chrono::milliseconds PACE_WAKE{30};

// How long a frame of `bytes` may take to leave the driver before the line
// counts as held up: twice its time on the line, and `extra` more.
std::chrono::milliseconds LineDeadline(std::size_t bytes,
                                       std::chrono::milliseconds extra = DRAIN_EXTRA);

// How long a writer pacing itself waits before it hands over the frame's
// byte `byte` (from 0), `since_first` after its first: none while it is
// within PACE_AHEAD_BYTES and the line rate.
std::chrono::nanoseconds PaceWait(std::size_t byte, std::chrono::nanoseconds since_first);

struct FrameTiming {
  // The line stays quiet this long before the frame's first byte.
  std::chrono::milliseconds quiet_before{0};
  // From the frame's first byte, how long it may take to leave the driver
  // before the line counts as held up; LineDeadline of the frame when not given.
  std::optional<std::chrono::milliseconds> drain_deadline;
  std::chrono::milliseconds stall = LINE_STALL;
  // On a line that cannot tell its queue, hand over no more than the line
  // rate allows (and PACE_AHEAD_BYTES).
  bool paced = true;
  // The quiet that ends a frame at the board: a longer one on the way may
  // have split it. Zero: a reader that frames by no silence.
  std::chrono::milliseconds board_gap = FRAME_GAP;
};

class FrameWriter {
 public:
  FrameWriter(SerialLine& line, std::vector<std::uint8_t> frame, FrameTiming timing = {});
  ~FrameWriter();  // stops the frame and waits for the thread
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // From any thread: ends the frame after the byte being written, and wakes
  // the writer from a quiet or a wait for the line at once.
  void Stop();
  FrameProgress Progress() const;
  bool Finished() const { return finished_; }
  // Once Finished(): what came of the frame.
  FrameOutcome Outcome();

 private:
  void Run();
  // Waits until `until`, or less when stopped.
  void Sleep(std::chrono::steady_clock::time_point until);
  // Counts what has left the driver; `queued` is what it still holds. On a
  // line that tells its queue, notes a move after a quiet that may have
  // split the frame.
  void CountLine(std::size_t queued);
  // On a line that does not tell its queue: notes the hand-over of a byte
  // after a quiet that may have split the frame.
  void HandedOver(std::chrono::steady_clock::time_point now);
  // Ends the frame with `result`, throwing away what the driver still holds.
  void Cut(FrameResult result);

  SerialLine& line_;
  const std::vector<std::uint8_t> frame_;
  const FrameTiming timing_;
  std::atomic<bool> stop_{false};
  std::mutex stop_mutex_;  // with stop_wake_, for Sleep
  std::condition_variable stop_wake_;
  std::atomic<bool> finished_{false};
  std::atomic<std::size_t> taken_{0};
  std::atomic<std::size_t> on_line_{0};
  // Written by the thread only: the last look at the line (a hand-over, or
  // a move of what left the driver), what the line had to carry from there,
  // and whether it may have gone quiet for the board's gap.
  bool tells_queue_ = false;
  std::chrono::steady_clock::time_point last_look_{};
  std::chrono::steady_clock::time_point busy_until_{};
  std::size_t queued_at_look_ = 0;  // what the driver held then
  std::size_t taken_at_look_ = 0;
  bool may_have_split_ = false;
  FrameOutcome outcome_;  // written by the thread before finished_
  std::thread thread_;
};

// Writes the whole frame on the calling thread, for those that have nothing
// else to do meanwhile (benchmarks, tests).
FrameOutcome WriteFrame(SerialLine& line, std::vector<std::uint8_t> frame, FrameTiming timing = {});

}  // namespace korvane
