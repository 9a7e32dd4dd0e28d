// What the last sender on a port left of its last frame, kept beside the
// port's lock, so that the next one on that port knows whether the board may
// be holding a frame's head or may not yet have seen the board's gap.
//
// Principles of operation. A writer marks its frame as going out before the
// first byte and as ended or cut, with the time, once it is over; a sender
// killed in mid-frame leaves it going out. The next one reads it after its
// open and keeps the line quiet unless the record shows a frame that ended
// whole (or was cut) long enough ago. One small file a port, keyed by the
// name the port was opened by (a network name too), in a folder of the
// user's own that nobody else can write in: $XDG_RUNTIME_DIR/korvane when
// that is the user's own 0700 folder, else korvane-<uid> in the temporary
// folder on Linux; korvane-frames in the user's temporary folder on Windows.
// Times are of a clock that every process on the machine shares and that
// counts a suspend (CLOCK_BOOTTIME; GetTickCount64), never the wall clock, and
// a record names the boot it was written in. A record is read as nothing
// (std::nullopt) whenever it cannot be trusted: missing, unreadable, no
// regular file (a link planted in its place is never followed), malformed,
// or from another boot; its reader then takes the safe side. A record is
// replaced whole by a rename, so a reader never sees half of one.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace korvane {

enum class FrameMark {
  kGoingOut,  // its first byte was about to go out; it may have been cut anywhere
  kEnded,     // every byte reached the line
  kCut,       // it ended early; what the driver held was thrown away
};

struct FrameRecord {
  FrameMark mark = FrameMark::kGoingOut;
  std::chrono::milliseconds at{0};  // BootClockNow() when it was marked
};

// The time since the machine started, suspends included, the same in every
// process.
std::chrono::milliseconds BootClockNow();

// The record of the port opened as `device`; std::nullopt when there is none
// that can be trusted.
std::optional<FrameRecord> ReadFrameRecord(const std::string& device);

// Replaces the record of `device` with `record`, stamped with this boot. Only
// while the port's lock is held, so that two senders never write one record.
std::optional<SystemError> WriteFrameRecord(const std::string& device, const FrameRecord& record);

// Where the record of `device` lives; std::nullopt when the folder of the
// records is not there and cannot be made the user's own.
std::optional<std::string> FrameRecordPath(const std::string& device);

// The record's text, and back; internal to the seam and its tests.
std::string FrameRecordText(const FrameRecord& record, const std::string& boot);
std::optional<FrameRecord> ParseFrameRecord(const std::string& text, const std::string& boot);
// The record's file name for `device`: every byte but a letter, a digit, '-'
// or '_' written as %XX, so that no name is a path or clashes with another.
std::string FrameRecordName(const std::string& device);

}  // namespace korvane
