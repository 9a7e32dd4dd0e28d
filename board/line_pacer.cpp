/*
 * Paces reads from a line to its baud rate. MayRead grants bytes for the byte times passed since
 * the next read fell due. Took moves that due time on by one byte time for each byte taken.
 * MustWait says whether that time has not yet come. A baud of zero or below turns pacing off.
 */
#include "board/line_pacer.h"

#include <algorithm>

namespace korvane {

namespace {
using Rep = std::chrono::nanoseconds::rep;
constexpr Rep kBitsPerByte = 10;  // start, 8 data bits, stop
constexpr Rep kNanosecondsPerSecond = 1000000000;
constexpr Rep kBurst = static_cast<Rep>(LinePacer::kMostBytesAtOnce);
}  // namespace

LinePacer::LinePacer(long baud)
    : paced_(baud > 0), byte_time_(baud > 0 ? kBitsPerByte * kNanosecondsPerSecond / baud : 0) {}

bool LinePacer::MustWait(TimePoint now) const { return paced_ && now < read_again_at_; }

std::size_t LinePacer::MayRead(TimePoint now, bool frame_begins, std::size_t room) const {
  if (!paced_) return room;
  if (frame_begins) return std::min<std::size_t>(1, room);
  // Credit is 1 plus whole byte times late, at most kBurst. For example, 3.5 byte times late gives
  // 1 + 3 = 4 bytes.
  const Rep late_bytes = (now - read_again_at_) / byte_time_;
  const auto credit = static_cast<std::size_t>(std::clamp<Rep>(1 + late_bytes, 1, kBurst));
  return std::min(credit, room);
}

void LinePacer::Took(std::size_t count, TimePoint at, bool frame_begins) {
  if (!paced_ || count == 0) return;
  if (frame_begins) {
    read_again_at_ = at + byte_time_;
    return;
  }
  // Time slept beyond one burst is gone: no more credit is ever banked.
  const TimePoint earliest = at - kBurst * byte_time_;
  read_again_at_ = std::max(read_again_at_, earliest) + static_cast<Rep>(count) * byte_time_;
}

}  // namespace korvane
