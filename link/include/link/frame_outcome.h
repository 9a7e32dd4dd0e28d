// What a frame comes to on its way to a board, whatever the board is
// reached by: how far it got, how it ended, and the times a console keeps on
// the way. A board link (link/board_link.h) speaks in these; the frame writer
// on a serial line (link/frame_writer.h) is one that fills them in.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/system_error.h"

namespace korvane {

// How long the line may take no byte while its driver's queue does not
// shrink before the frame counts as held up: at 9600 baud a moving line
// takes a byte every millisecond.
inline constexpr std::chrono::milliseconds LINE_STALL{2000};

// The quiet that tells a board one frame from the next: a board that frames
// by silence ends a frame after half a second without a byte.
inline constexpr std::chrono::milliseconds FRAME_GAP{500};

// What LineDeadline allows beyond twice a frame's time on the line.
inline constexpr std::chrono::milliseconds DRAIN_EXTRA{5000};

// The times a console keeps on its line. The defaults are a board's at 9600
// baud; a test sets short ones, to reach a stall or a held-up line at once.
struct LineTimes {
  // How long a byte line may take nothing before the frame is cut there.
  std::chrono::milliseconds stall_limit = LINE_STALL;
  // What a frame may take beyond twice its time on the line before it counts
  // as held up (LineDeadline's `extra`).
  std::chrono::milliseconds drain_extra = DRAIN_EXTRA;
  // The board's idle gap, which the line keeps before a frame's first byte
  // where the board may not have seen it yet, so that it ends the frame before.
  std::chrono::milliseconds quiet_gap = FRAME_GAP;
  // False: a byte line never paces itself to the line rate, for a test whose
  // reader is no board, which would wait out the line rate for nothing.
  bool paced = true;
};

enum class FrameResult {
  kComplete,     // every byte left the driver
  kWriteFailed,  // the line failed at a byte; nothing after it was tried
  kStopped,      // Stop ended it; what the driver held was thrown away
  kStalled,      // the line took nothing for LINE_STALL; what it held was thrown away
  kHeldUp,       // the frame did not leave the driver by its deadline, counted from its
                 // first byte; what it still held was thrown away
  kPaused,       // every byte left the driver, but the line may have gone quiet for the
                 // board's gap on the way (link/line_pause.h): the board may have split it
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

}  // namespace korvane
