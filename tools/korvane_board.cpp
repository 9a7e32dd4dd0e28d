// korvane-board: a virtual LED board on a pseudo-terminal. The console is
// started with --com2 pointed at the board's link; the board takes the bytes
// at the pace of a real line, decodes each frame and shows what a board would.
#include <chrono>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "board/byte_dump.h"
#include "board/png_picture.h"
#include "board/pty_line.h"
#include "board/same_file.h"
#include "board/stop_signals.h"
#include "board/virtual_board.h"
#include "core/command_line.h"
#include "platform/console_io.h"
#include "text/messages.h"

namespace {

// What the board says starts with its name, as its usage errors do.
constexpr const char* kSaid = "korvane-board：";

// Any two of --link, --png and --dump on one file would overwrite each other:
// a usage error (status 2, reported), or 0.
int RefuseSameFiles(const korvane::BoardOptions& options) {
  const std::pair<const char*, const std::string*> paths[] = {
      {"--link", &options.link}, {"--png", &options.png}, {"--dump", &options.dump}};
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    for (std::size_t j = i + 1; j < std::size(paths); ++j) {
      const std::string& a = *paths[i].second;
      const std::string& b = *paths[j].second;
      if (!a.empty() && !b.empty() && korvane::SameFile(a, b)) {
        return korvane::UsageError(
            korvane::kBoardProgram,
            korvane::msg::SameFileTwice(paths[i].first, a, paths[j].first, b), std::cerr);
      }
    }
  }
  return 0;
}

// The exit status for a file the board cannot write, said before it starts:
// the wrong kind of file is the caller's mistake, any other failure the
// system's.
int Refused(const char* option, const korvane::SystemError& error) {
  if (error.kind == korvane::ErrorKind::kNotRegularFile) {
    return korvane::UsageError(korvane::kBoardProgram, std::string(option) + " " + error.Describe(),
                               std::cerr);
  }
  std::cerr << kSaid << korvane::msg::BoardCannotWrite(error.Describe()) << "\n";
  return 1;
}

void SayLinkFailed(const korvane::LinkOutcome& link) {
  const korvane::SystemError& error = *link.error;
  const std::string described = error.Describe();
  std::cerr << kSaid
            << (error.code == 0         ? korvane::msg::BoardLinkTaken(described)
                : link.replaced.empty() ? korvane::msg::BoardCannotMakeLink(described)
                                        : korvane::msg::BoardCannotReplaceLink(described))
            << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  korvane::BoardOptions options;
  if (const auto status = korvane::ParseBoardCommandLine(korvane::CommandLineUtf8(argc, argv),
                                                         options, std::cout, std::cerr)) {
    return *status;
  }
  if (const int status = RefuseSameFiles(options); status != 0) return status;
  const korvane::BoardSettings settings{.baud = options.baud,
                                        .gap = std::chrono::milliseconds(options.gap_ms),
                                        .frames = options.frames,
                                        .quiet = options.quiet,
                                        .png = options.png};

  // Before the dump is made: a refusal leaves nothing behind.
  if (!settings.png.empty()) {
    if (const auto refused = korvane::CheckPicturePlace(settings.png)) {
      return Refused("--png", *refused);
    }
  }
  korvane::ByteDump dump;
  if (!options.dump.empty()) {
    if (const auto refused = dump.Open(options.dump)) return Refused("--dump", *refused);
  }
  korvane::PtyLine line;
  if (const auto error = line.Open()) {
    std::cerr << kSaid << korvane::msg::BoardCannotMakePty(error->Describe()) << "\n";
    return 1;
  }

  // Before the link appears: a stop signal from then on must find the board
  // ready to remove it.
  korvane::HoldStopSignals();
  const korvane::LinkOutcome link = korvane::MakeLink(options.link, line.slave_name());
  if (!link.made) {
    SayLinkFailed(link);
    return 1;
  }
  if (!link.replaced.empty()) {
    std::cout << kSaid << korvane::msg::BoardReplacedLink(options.link, link.replaced) << "\n";
  }
  std::cout << kSaid << korvane::msg::BoardIsOn(options.link, line.slave_name(), settings.baud)
            << "\n"
            << std::flush;

  korvane::VirtualBoard board(settings, dump);
  const int failure = board.Receive(line);
  korvane::RemoveLink(options.link, line.slave_name());
  if (failure != 0) {
    std::cerr << kSaid << korvane::msg::BoardLineFailed(korvane::ErrnoError(failure, {}).Describe())
              << "\n";
    return 1;
  }
  return 0;
}
