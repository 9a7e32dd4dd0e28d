// Any arguments to korvane, korvane-send or korvane-board: the program runs
// (and nothing was written), or ends at once with 0 after --help or
// --version written on standard output, or with 2 after a usage error
// written on standard error after the program's name; what it runs with is
// within what the options allow, and the same arguments read again give the
// same.
//
// The input: a first byte choosing the program, then the arguments, each
// ended by a zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "store/port_settings.h"

namespace {

using korvane::PortNameProblem;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  std::optional<int> status;
  std::string out, err;
  bool operator==(const Outcome&) const = default;
};

void CheckOutcome(const Outcome& outcome, const korvane::ProgramSpec& program) {
  if (!outcome.status) {
    Check(outcome.out.empty() && outcome.err.empty());
  } else if (*outcome.status == 0) {
    Check(!outcome.out.empty() && outcome.err.empty());
  } else {
    Check(*outcome.status == 2 && outcome.out.empty());
    Check(outcome.err.starts_with(std::string(program.name) + "："));
  }
}

// A port name the options gave is never a malformed network name.
void CheckPorts(const korvane::PortNames& ports, const korvane::PortNames& start) {
  Check(ports.com1 == start.com1 ||
        korvane::CheckPortName(ports.com1) != PortNameProblem::kMalformedNetworkName);
  Check(ports.com2 == start.com2 ||
        korvane::CheckPortName(ports.com2) != PortNameProblem::kMalformedNetworkName);
}

template <typename Options, typename Parse>
Outcome Run(Parse parse, const std::vector<std::string>& args, Options& options) {
  std::ostringstream out, err;
  Outcome outcome;
  outcome.status = parse(args, options, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> args{"program"};
  std::string arg;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (!arg.empty()) args.push_back(arg);
  const korvane::PortNames start{"start-1", "start-2"};

  switch (data[0] % 3) {
    case 0: {
      korvane::PortNames ports = start, again = start;
      const Outcome outcome = Run(korvane::ParseWindowCommandLine, args, ports);
      CheckOutcome(outcome, korvane::kWindowProgram);
      Check(Run(korvane::ParseWindowCommandLine, args, again) == outcome && again == ports);
      if (!outcome.status) CheckPorts(ports, start);
      static_cast<void>(korvane::StartedFromMenu(args));
      break;
    }
    case 1: {
      korvane::SendOptions options, again;
      options.ports = again.ports = start;
      const Outcome outcome = Run(korvane::ParseSendCommandLine, args, options);
      CheckOutcome(outcome, korvane::kSendProgram);
      Check(Run(korvane::ParseSendCommandLine, args, again) == outcome);
      if (!outcome.status) {
        CheckPorts(options.ports, start);
        Check(!(options.text && options.file));
        Check(again.ports == options.ports && again.text == options.text &&
              again.file == options.file && again.quiet == options.quiet);
      }
      break;
    }
    default: {
      korvane::BoardOptions options, again;
      const Outcome outcome = Run(korvane::ParseBoardCommandLine, args, options);
      CheckOutcome(outcome, korvane::kBoardProgram);
      Check(Run(korvane::ParseBoardCommandLine, args, again) == outcome);
      if (!outcome.status) {
        Check(again == options);
        Check(!options.link.empty());
        Check(options.baud >= 0 && options.baud <= korvane::BOARD_MAX_BAUD);
        Check(options.frames >= 0 && options.frames <= korvane::BOARD_MAX_FRAMES);
        Check(options.gap_ms >= 1 && options.gap_ms <= korvane::BOARD_MAX_GAP_MS);
      }
      break;
    }
  }
  return 0;
}
