// How fast the virtual board takes bytes: no faster than a line at N baud,
// 10 bits a byte, so that a sender feels a real board's pace.
//
// The board reads a few bytes at a time and leaves the rest in the
// pseudo-terminal; once its buffer is full, the sender's writes block at the
// line's pace. The pacer keeps no clock: its owner tells it the time of each
// question and each read, so a test can drive it with made-up times.
#pragma once

#include <chrono>
#include <cstddef>

namespace korvane {

class LinePacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // A board that wakes late may catch up by at most this many bytes at once.
  static constexpr std::size_t kMostBytesAtOnce = 64;

  // 0 baud: no pacing; the board takes bytes as fast as they come.
  explicit LinePacer(long baud);

  // True while the board is ahead of the line and must not read before
  // ReadAgainAt().
  bool MustWait(TimePoint now) const;
  TimePoint ReadAgainAt() const { return read_again_at_; }

  // How many bytes the board may read at `now`, at most `room`.
  // `frame_begins`: no byte of a frame has come yet. That first byte is read
  // alone, as the idle line before it earns no credit.
  std::size_t MayRead(TimePoint now, bool frame_begins, std::size_t room) const;

  // The board read `count` bytes at `at` (`frame_begins` as given to MayRead).
  void Took(std::size_t count, TimePoint at, bool frame_begins);

 private:
  bool paced_;
  std::chrono::nanoseconds byte_time_;
  TimePoint read_again_at_{};
};

}  // namespace korvane
