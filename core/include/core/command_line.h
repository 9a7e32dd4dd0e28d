// The command lines of the three programs: korvane (the window), korvane-send
// and korvane-board.
//
// Each program's options are a table (ProgramSpec): name, the value it takes
// and its line in --help. One reader takes every program's arguments by its
// table, so that they all behave alike: "--name VALUE" or "--name=VALUE", the
// last of an option given twice counts, "--" ends the options; --help (also
// -h) lists every option of the table and, for the console programs, the
// names the ports start from, and --version says "<program> <version>", both
// on `out` with status 0. A usage error is worded on `err` after the program's
// name and "：", the usage line and a pointer to --help following, and the
// program ends with status 2. What the arguments then mean is each program's
// own Parse...CommandLine.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "store/port_names.h"

namespace korvane {

struct OptionSpec {
  std::string_view name;   // "--text"
  std::string_view value;  // as the usage names it ("TEXT"); empty for a switch
  std::string_view help;   // its line in --help; '\n' goes on below it
  int port = 0;            // 1 or 2: the device opened as COM1 or COM2 in this run
  // Given instead of the operand (--text for FILE): at most one of the two,
  // once.
  bool instead_of_operand = false;
};

struct ProgramSpec {
  std::string_view name;                // as the messages name the program
  std::string_view about;               // what it does, under the usage line in --help
  std::string_view operand;             // the one operand it takes ("FILE"); empty for none
  std::span<const OptionSpec> options;  // --help and --version besides
};

extern const ProgramSpec kWindowProgram;
extern const ProgramSpec kSendProgram;
extern const ProgramSpec kBoardProgram;

// Every Parse...CommandLine reads `args`, the program's arguments with its
// own name first (which is not read), into what the program runs with.
// Returns nothing when the program is to run; else the status it ends with at
// once: 0 after --help or --version, 2 after a usage error.

// korvane [--com1 DEVICE] [--com2 DEVICE] [--menu]: the names in `ports` (korvane.ini's)
// are what the window starts from and what --help shows; the options go over
// them.
std::optional<int> ParseWindowCommandLine(std::span<const std::string> args, PortNames& ports,
                                          std::ostream& out, std::ostream& err);

// Whether `args` are the window's and hold --menu (Linux only): the console
// then works in the user's own folder, entered before korvane.ini is read.
// Read as ParseWindowCommandLine reads them, which then tells of any fault.
bool StartedFromMenu(std::span<const std::string> args);

struct SendOptions {
  PortNames ports;                  // korvane.ini's names, then the options over them
  std::optional<std::string> text;  // --text as typed
  std::optional<std::string> file;  // FILE; neither: the console's leddata.txt
  bool quiet = false;
};
// korvane-send [--com1 DEVICE] [--com2 DEVICE] [--quiet] [--text TEXT | FILE]:
// `options.ports` holds what it starts from.
std::optional<int> ParseSendCommandLine(std::span<const std::string> args, SendOptions& options,
                                        std::ostream& out, std::ostream& err);

struct BoardOptions {
  std::string link = "./board-tty";
  std::string png;   // "" for no picture
  std::string dump;  // "" for no dump
  long baud = 9600;  // 0 to BOARD_MAX_BAUD; 0: no pacing
  long frames = 0;   // 1 to BOARD_MAX_FRAMES; 0 (not given): until stopped
  bool quiet = false;
  long gap_ms = 500;  // 1 to BOARD_MAX_GAP_MS: the quiet that ends a frame, as a board's
  bool operator==(const BoardOptions&) const = default;
};
inline constexpr long BOARD_MAX_BAUD = 4000000;
inline constexpr long BOARD_MAX_FRAMES = 1000000000;
inline constexpr long BOARD_MAX_GAP_MS = 60000;
// korvane-board [--link PATH] [--baud N] [--gap MS] [--frames N] [--png FILE] [--dump FILE]
// [--quiet]. Whether the files can be written is the board's to find out.
std::optional<int> ParseBoardCommandLine(std::span<const std::string> args, BoardOptions& options,
                                         std::ostream& out, std::ostream& err);

// A usage error that `program` finds in what its command line gave, worded
// as the reader words its own. Returns 2, the status to end with.
int UsageError(const ProgramSpec& program, std::string_view problem, std::ostream& err);

}  // namespace korvane
