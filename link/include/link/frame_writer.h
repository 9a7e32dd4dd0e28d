// Writes one board frame to the serial line on a thread of its own, so that
// whoever started it (a window's thread, korvane-send) never waits on the
// port and can stop it at any moment.
//
// Principles of operation. The writer hands the frame to the line one byte
// per call and never waits without a bound: when the driver has no room it
// waits for room at most WRITER_WAIT, then looks whether it was stopped. Once
// every byte was taken it waits for the driver to put the last of them on the
// line, bounded by LineDeadline. Stop ends the frame after the byte being
// written and throws away what the driver still holds, so the board stops
// receiving at once. Progress counts what is on the line: bytes taken less
// what the driver still holds (on a line whose driver does not tell, such as
// a pseudo-terminal, that is every byte taken). The line belongs to the writer
// from its start until Finished(); the frame bytes are its own copy.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "platform/serial_line.h"
#include "platform/system_error.h"

namespace korvane {

// How long the writer waits for the driver's room, or for its queue to
// empty, before it looks again whether it was stopped.
inline constexpr std::chrono::milliseconds WRITER_WAIT{10};

// How long a frame of `bytes` may take to leave the driver before the line
// counts as held up: twice its time on the line, and a few seconds more.
std::chrono::milliseconds LineDeadline(std::size_t bytes);

enum class FrameResult {
  kComplete,     // every byte left the driver
  kWriteFailed,  // the line failed at a byte; nothing after it was tried
  kStopped,      // Stop ended it; what the driver held was thrown away
  kHeldUp,       // every byte was taken, but the driver did not empty in time
};

struct FrameProgress {
  std::size_t taken = 0;    // bytes the driver took
  std::size_t on_line = 0;  // of those, no longer held by the driver
  std::size_t total = 0;
};

struct FrameOutcome {
  FrameResult result = FrameResult::kComplete;
  FrameProgress progress;            // as it ended; on_line is what reached the board
  std::optional<SystemError> error;  // kWriteFailed: why
};

class FrameWriter {
 public:
  // `drain_deadline`: from the start, how long the frame may take to leave
  // the driver before the line counts as held up.
  FrameWriter(SerialLine& line, std::vector<std::uint8_t> frame,
              std::optional<std::chrono::milliseconds> drain_deadline = std::nullopt);
  ~FrameWriter();  // stops the frame and waits for the thread
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // From any thread: ends the frame after the byte being written.
  void Stop() { stop_ = true; }
  FrameProgress Progress() const;
  bool Finished() const { return finished_; }
  // Once Finished(): what came of the frame.
  FrameOutcome Outcome();

 private:
  void Run();
  void EndStopped();

  SerialLine& line_;
  const std::vector<std::uint8_t> frame_;
  const std::chrono::milliseconds drain_deadline_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<std::size_t> taken_{0};
  std::atomic<std::size_t> on_line_{0};
  FrameOutcome outcome_;  // written by the thread before finished_
  std::thread thread_;
};

// Writes the whole frame on the calling thread, for those that have nothing
// else to do meanwhile (benchmarks, tests).
FrameOutcome WriteFrame(SerialLine& line, std::vector<std::uint8_t> frame);

}  // namespace korvane
