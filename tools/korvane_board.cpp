// korvane-board: a virtual LED board on a pseudo-terminal. The console is
// started with --com2 pointed at the board's link; the board takes the bytes
// at the pace of a real line, decodes each frame and shows what a board would.
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "board/byte_dump.h"
#include "board/png_picture.h"
#include "board/pty_line.h"
#include "board/same_file.h"
#include "board/stop_signals.h"
#include "board/virtual_board.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-board [--link PATH] [--baud N] [--gap MS] [--frames N] [--png FILE]\n"
    "                     [--dump FILE] [--quiet]\n"
    "A virtual LED board on a pseudo-terminal. Start the console with --com2 PATH.\n"
    "  --link PATH   the symbolic link to the board's line (default ./board-tty)\n"
    "  --baud N      take bytes no faster than a line at N baud, 10 bits a byte\n"
    "                (default 9600; 0 takes them as fast as they come)\n"
    "  --gap MS      a frame ends when the line has been quiet MS milliseconds\n"
    "                (default 500, as a board's; 1 to 60000)\n"
    "  --frames N    end after N frames\n"
    "  --png FILE    write the last good frame's strip as a PNG picture\n"
    "  --dump FILE   write every byte received to FILE, a regular file\n"
    "                (the link, the picture and the dump must be three files)\n"
    "  --quiet       no drawing, only one status line a frame\n";

struct Options {
  std::string link = "./board-tty";
  std::string dump;
  korvane::BoardSettings board;
};

bool ParseCount(const char* text, long max, long& value) {
  const std::string_view s(text);
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size() && value >= 0 && value <= max;
}

// 0: parsed; 2: usage error (already reported); -1: --help was shown.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    }
    if (arg == "--quiet") {
      options.board.quiet = true;
      continue;
    }
    const bool takes_value = arg == "--link" || arg == "--baud" || arg == "--gap" ||
                             arg == "--frames" || arg == "--png" || arg == "--dump";
    if (!takes_value) {
      std::cerr << "korvane-board: unexpected argument '" << arg << "'\n" << kUsage;
      return 2;
    }
    if (i + 1 >= argc) {
      std::cerr << "korvane-board: " << arg << " needs a value\n" << kUsage;
      return 2;
    }
    const char* value = argv[++i];
    bool good = true;
    if (arg == "--link") {
      options.link = value;
    } else if (arg == "--png") {
      options.board.png = value;
    } else if (arg == "--dump") {
      options.dump = value;
    } else if (arg == "--baud") {
      good = ParseCount(value, 4000000, options.board.baud);
    } else if (arg == "--gap") {
      long gap = 0;
      good = ParseCount(value, 60000, gap) && gap > 0;
      options.board.gap = std::chrono::milliseconds(gap);
    } else {
      good = ParseCount(value, 1000000000, options.board.frames) && options.board.frames > 0;
    }
    if (!good) {
      std::cerr << "korvane-board: bad " << arg << " '" << value << "'\n" << kUsage;
      return 2;
    }
  }
  if (options.link.empty()) {
    std::cerr << "korvane-board: bad --link ''\n" << kUsage;
    return 2;
  }
  // Any two of them on one file would overwrite each other.
  const std::pair<const char*, const std::string*> paths[] = {
      {"--link", &options.link}, {"--png", &options.board.png}, {"--dump", &options.dump}};
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    for (std::size_t j = i + 1; j < std::size(paths); ++j) {
      const std::string& a = *paths[i].second;
      const std::string& b = *paths[j].second;
      if (!a.empty() && !b.empty() && korvane::SameFile(a, b)) {
        std::cerr << "korvane-board: " << paths[i].first << " '" << a << "' and " << paths[j].first
                  << " '" << b << "' are the same file\n"
                  << kUsage;
        return 2;
      }
    }
  }
  return 0;
}

// The exit status for a file the board cannot write, said before it starts:
// the wrong kind of file is the caller's mistake, any other failure the
// system's.
int Refused(const char* option, bool not_a_file, const std::string& message) {
  if (not_a_file) {
    std::cerr << "korvane-board: " << option << " " << message << "\n" << kUsage;
    return 2;
  }
  std::cerr << "korvane-board: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int parsed = ParseOptions(argc, argv, options); parsed != 0) {
    return parsed < 0 ? 0 : parsed;
  }

  // Before the dump is made: a refusal leaves nothing behind.
  if (!options.board.png.empty()) {
    if (const auto place = korvane::CheckPicturePlace(options.board.png); !place.usable) {
      return Refused("--png", place.not_a_file, place.message);
    }
  }
  korvane::ByteDump dump;
  if (!options.dump.empty()) {
    if (const auto opening = dump.Open(options.dump); !opening.opened) {
      return Refused("--dump", opening.not_a_file, opening.message);
    }
  }
  korvane::PtyLine line;
  if (const int error = line.Open(); error != 0) {
    std::cerr << "korvane-board: cannot make a pseudo-terminal: " << std::strerror(error) << "\n";
    return 1;
  }

  // Before the link appears: a stop signal from then on must find the board
  // ready to remove it.
  korvane::HoldStopSignals();
  const korvane::LinkOutcome link = korvane::MakeLink(options.link, line.slave_name());
  if (!link.made) {
    std::cerr << "korvane-board: " << link.message << "\n";
    return 1;
  }
  if (!link.message.empty()) std::cout << "korvane-board: " << link.message << "\n";
  std::cout << "korvane-board: the board is on " << options.link << " (" << line.slave_name()
            << "), ";
  if (options.board.baud > 0) {
    std::cout << options.board.baud << " baud";
  } else {
    std::cout << "full speed";
  }
  std::cout << "; start the console with --com2 " << options.link << "\n" << std::flush;

  korvane::VirtualBoard board(options.board, dump);
  const int failure = board.Receive(line);
  korvane::RemoveLink(options.link, line.slave_name());
  if (failure != 0) {
    std::cerr << "korvane-board: the line failed: " << std::strerror(failure) << "\n";
    return 1;
  }
  return 0;
}
