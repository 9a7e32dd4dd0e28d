// Whether a frame may have gone quiet on its way for as long as the board
// needs to end it, which would split it there: a board that frames by
// silence takes what follows a pause of its gap for a new frame.
//
// The line is looked at twice, `apart` apart; in between it had at most
// `covered` worth of bytes to carry at its rate (what the writer had handed
// over ahead of it, or what left the driver's queue between the looks). The
// rest of the time the line may have been quiet, and when that is more than
// the board's gap the frame may have been split. The two looks are the
// writer's hand-overs on a line that does not tell its queue (its own pause:
// a suspended process, a starved thread), and the moves of the driver's
// count of what left it on a line that does (a peer that stopped taking
// bytes for longer than what it held covers). The same rule holds for any
// sender of byte frames, a window's or an agent's.
#pragma once

#include <chrono>
#include <cstddef>

namespace korvane {

// The time the board's line takes to carry `bytes`.
std::chrono::nanoseconds LineTime(std::size_t bytes);

// True when the line may have been quiet for longer than `gap` between two
// looks `apart` apart, having had `covered` worth of bytes to carry between
// them. A gap of zero is a reader that frames by no silence (a test's), which
// no pause splits.
constexpr bool MayHaveSplit(std::chrono::nanoseconds apart, std::chrono::nanoseconds covered,
                            std::chrono::milliseconds gap) {
  return gap.count() > 0 && apart > covered + gap;
}

}  // namespace korvane
