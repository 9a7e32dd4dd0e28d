// The window's command line: korvane [--com1 DEVICE] [--com2 DEVICE].
#pragma once

#include <optional>

#include "link/port_names.h"

namespace korvane {

// Takes the port options into `ports`, over the names it holds (korvane.ini's).
// Answers --help and --version itself, and refuses anything else with the
// usage on standard error: then returns the status the program ends with (0,
// or 2 for a usage error); otherwise nothing, and the window is to run.
std::optional<int> ParseWindowCommandLine(int argc, char** argv, PortNames& ports);

}  // namespace korvane
