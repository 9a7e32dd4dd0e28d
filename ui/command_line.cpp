/*
 * Walks the arguments once, answering --help and --version itself and handing every other argument
 * to TakePortOption, which fills `ports`; the first option that is unknown or lacks a DEVICE ends
 * the walk with status 2.
 */
#include "ui/command_line.h"

#include <iostream>
#include <string>

namespace korvane {

namespace {

constexpr const char* kUsage =
    "usage: korvane [--com1 DEVICE] [--com2 DEVICE]\n"
    "The LED display board console. Opens COM2, else COM1, loads the font\n"
    "hg16d.dat and the saved message leddata.txt from the current folder.\n";

}  // namespace

std::optional<int> ParseWindowCommandLine(int argc, char** argv, PortNames& ports) {
  // The usage shows the names as they came in, before any option here changed them.
  const PortNames start = ports;
  for (int i = 1; i < argc;) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << PortOptionsUsage(start) << "  --version      print the version\n";
      return 0;
    }
    if (arg == "--version") {
      std::cout << "korvane " KORVANE_VERSION "\n";
      return 0;
    }
    switch (TakePortOption(argc, argv, i, ports)) {
      case PortOption::kTaken:
        // TakePortOption has moved `i` past the option and its value, since the loop itself never
        // advances.
        continue;
      case PortOption::kMissingValue:
        std::cerr << "korvane: " << arg << " needs a DEVICE\n" << kUsage;
        return 2;
      case PortOption::kNotPortOption:
        std::cerr << "korvane: unexpected argument '" << arg << "'\n" << kUsage;
        return 2;
    }
  }
  return std::nullopt;
}

}  // namespace korvane
