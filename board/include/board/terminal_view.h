// What the virtual board prints: a status line for each frame, and the strip
// it shows in half-block characters.
#pragma once

#include <chrono>
#include <string>

#include "board/frame_receiver.h"
#include "render/strip.h"

namespace korvane {

// "第3帧：完好，516字节，2块，文字20字节，0.537秒，961字节/秒", with "：" and
// the problem after it for a frame that is not good, or the note for a good
// one that has one. `took` is the time from the frame's first
// byte to its last.
std::string FrameStatusLine(long number, const ReceivedFrame& frame,
                            std::chrono::duration<double> took);

// The strip as text, two pixel rows a character line (8 lines for the 16
// rows), cut into pieces of `width` characters (at least 8). Each piece is
// followed by a ruler that marks where each block begins with "|" and its
// number. `colour`: the lines of dots are amber, for a terminal.
std::string StripView(const Strip& strip, int width, bool colour);

// The standard output's terminal: its width in characters (80 when it is not
// a terminal or does not say), and whether it is one.
int StdoutColumns();
bool StdoutIsTerminal();

}  // namespace korvane
