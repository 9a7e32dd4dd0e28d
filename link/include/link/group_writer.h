// Writes one board frame to a group of lines at once: a FrameWriter of its
// own on each, so that a slow, stalled or failing line never holds up the
// others, and Stop ends them all. The group is done when every writer is.
// The lines belong to the writers until Finished().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/frame_writer.h"
#include "platform/serial_line.h"

namespace korvane {

class GroupWriter {
 public:
  // One writer for each of `lines` (none null), each with its own copy of `frame`.
  GroupWriter(const std::vector<SerialLine*>& lines, const std::vector<std::uint8_t>& frame,
              FrameTiming timing = {});

  void Stop();  // from any thread: every writer, after the byte each is writing
  bool Finished() const;
  // The slowest line's progress: the least on the line (and taken) of any.
  FrameProgress Slowest() const;
  // How many lines have put the whole frame on the line so far.
  std::size_t Complete() const;
  // Once Finished(): what came of the frame on each line, in the order given.
  std::vector<FrameOutcome> Outcomes();

 private:
  std::vector<std::unique_ptr<FrameWriter>> writers_;
};

}  // namespace korvane
