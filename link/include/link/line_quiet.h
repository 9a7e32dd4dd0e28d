// The quiet a line needs before a frame's first byte, from the record the
// last sender on its port left (platform/frame_record.h): a board that frames
// by silence ends a frame only after its gap without a byte, so the next
// frame waits until the line has been quiet that long. Only a frame that
// ended whole or was cut, at a time this boot's clock has passed, tells how
// long the line has been quiet; no record, a frame still marked as going out
// (its sender was killed, and may have been cut anywhere) or a time yet to
// come tells nothing, and the whole gap is kept from the open, whose flush
// ended whatever was on its way.
#pragma once

#include <chrono>
#include <optional>

#include "platform/frame_record.h"

namespace korvane {

// How long from `now` (BootClockNow()) the line must stay quiet, 0 to `gap`.
std::chrono::milliseconds QuietNeeded(const std::optional<FrameRecord>& record,
                                      std::chrono::milliseconds now, std::chrono::milliseconds gap);

}  // namespace korvane
