// The board layer: the virtual board korvane-board, a library of its own
// beside the console's, on Linux only. This header is its run; the parts are
// the pseudo-terminal line and its link (pty_line.h), the line's pace
// (line_pacer.h), the frame receiver (frame_receiver.h), the terminal view,
// the PNG picture and the byte dump.
//
// Principles of operation. The board is the console's far end, and only
// that: it reads the link layer's frame format and draws with render's LED
// dots, so it shows what a real board would, but the console never links it.
// korvane-board parses its options, makes a VirtualBoard and calls Receive
// once. The run takes bytes from its line at the line's pace, cuts them into
// frames where the line goes quiet, and reports each frame: a status line, the
// strip it shows, its picture and the bytes themselves. The picture is drawn
// on a thread of its own (PictureWriter), so that the line is read on while it
// is drawn and frames sent meanwhile stay apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "board/byte_dump.h"
#include "board/frame_receiver.h"
#include "board/png_picture.h"
#include "board/pty_line.h"

namespace korvane {

struct BoardSettings {
  long baud = 9600;  // 0: no pacing
  // The quiet that ends a frame; a test sets a short one.
  std::chrono::milliseconds gap{FRAME_IDLE_GAP_MS};
  long frames = 0;     // end after this many frames; 0: until stopped
  bool quiet = false;  // only the status line, no strip
  std::string png;     // where the last good frame's picture goes; "" for none
};

class VirtualBoard {
 public:
  // Every byte received goes to `dump`.
  VirtualBoard(BoardSettings settings, ByteDump& dump);

  // Receives on `line` until settings.frames frames came or a stop signal;
  // a frame under way then is reported as it stands. Returns once the last
  // good frame's picture is written: 0, or the error number with which the
  // line failed.
  int Receive(PtyLine& line);

 private:
  using Clock = std::chrono::steady_clock;

  int ReceiveFrames(PtyLine& line);
  void Report(ReceivedFrame frame);
  void ReportPictureProblems();
  void Dump(const std::uint8_t* data, std::size_t size);

  BoardSettings settings_;
  ByteDump& dump_;
  std::optional<PictureWriter> pictures_;  // none without settings.png
  long frames_seen_ = 0;
  Clock::time_point first_byte_{};  // of the frame under way
  Clock::time_point last_byte_{};
};

}  // namespace korvane
