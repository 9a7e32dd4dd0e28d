/*
 * Formats what the board shows on the terminal: one status line per frame, and the strip drawn
 * with half-block characters at two pixel rows per text line. The strip is cut into pieces as wide
 * as the terminal, each with a ruler of block numbers beneath it.
 */
#include "board/terminal_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "text/messages.h"

namespace korvane {

std::string FrameStatusLine(long number, const ReceivedFrame& frame,
                            std::chrono::duration<double> took) {
  return msg::FrameLogLine(number, FrameStatusName(frame.status), frame.byte_count, frame.blocks,
                           frame.text_bytes, took.count(),
                           frame.problem.empty() ? frame.note : frame.problem);
}

namespace {

// The block numbers under one piece of the strip, from pixel `first` up to
// (not including) `last`; a number that does not fit is cut at the end.
std::string Ruler(int first, int last) {
  std::string ruler(static_cast<std::size_t>(last - first), ' ');
  // Starts at the first block boundary at or after `first`. For example, if BLOCK_PIXELS were 8
  // and first were 10, block 2 would be marked "|2" at column 6.
  for (int block = (first + BLOCK_PIXELS - 1) / BLOCK_PIXELS; block * BLOCK_PIXELS < last;
       ++block) {
    char mark[16] = {'|'};
    const char* const end = std::to_chars(mark + 1, mark + sizeof mark, block).ptr;
    const auto at = static_cast<std::size_t>(block * BLOCK_PIXELS - first);
    // A mark near the right edge is cut so that it never writes past the ruler.
    const auto fits = std::min(static_cast<std::size_t>(end - mark), ruler.size() - at);
    std::copy_n(mark, fits, ruler.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return ruler;
}

}  // namespace

std::string StripView(const Strip& strip, int width, bool colour) {
  // At least 8 columns, so a tiny or nonsensical width still moves `first` forward.
  width = std::max(8, width);
  std::string out;
  for (int first = 0; first < strip.width; first += width) {
    const int last = std::min(strip.width, first + width);
    if (colour) out.append("\033[38;5;214m");
    for (int y = 0; y < STRIP_HEIGHT; y += 2) {
      for (int x = first; x < last; ++x) {
        const bool top = strip.Lit(x, y);
        const bool bottom = strip.Lit(x, y + 1);
        // Top pixel alone gives the upper half block; bottom pixel alone gives the lower one.
        out.append(top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ");
      }
      out.push_back('\n');
    }
    if (colour) out.append("\033[0m");
    out.append(Ruler(first, last));
    out.push_back('\n');
  }
  return out;
}

int StdoutColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  // Falls back to 80 columns when stdout is not a terminal or reports no width.
  return 80;
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace korvane
