// The console window's command line: korvane [--com1 DEVICE] [--com2 DEVICE],
// the same on Linux and on Windows.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/port_names.h"

namespace korvane {

// Takes the port options of `args` (the program's arguments, args[0] first)
// into `ports`, over the names it holds (korvane.ini's). Answers --help and
// --version on `out` itself, and refuses anything else with the usage on
// `err`: then returns the status the program ends with (0, or 2 for a usage
// error); otherwise nothing, and the window is to run.
std::optional<int> ParseWindowCommandLine(const std::vector<std::string>& args, PortNames& ports,
                                          std::ostream& out, std::ostream& err);

}  // namespace korvane
