/*
 * Reads --com1 and --com2, either as two arguments or in the "=" form, into PortNames, and builds
 * their usage text from the names a run would start with.
 */
#include "link/port_names.h"

#include <tuple>

namespace korvane {

PortOption TakePortOption(int argc, char** argv, int& i, PortNames& ports) {
  const std::string_view arg = argv[i];
  // The first name that matches wins; "--com1x" matches neither form and ends up as
  // kNotPortOption.
  for (auto [name, device] : {std::pair{std::string_view("--com1"), &ports.com1},
                              std::pair{std::string_view("--com2"), &ports.com2}}) {
    if (arg == name) {
      // In this case i is left where it was.
      if (i + 1 >= argc) return PortOption::kMissingValue;
      *device = argv[i + 1];
      i += 2;
      return PortOption::kTaken;
    }
    // "--com1=" with nothing after it passes the size check and sets an empty device name.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
      *device = std::string(arg.substr(name.size() + 1));
      i += 1;
      return PortOption::kTaken;
    }
  }
  return PortOption::kNotPortOption;
}

std::string PortOptionsUsage(const PortNames& start) {
  // A default PortNames supplies the system's names for the "else" part of each usage line.
  const PortNames system;
  std::string usage;
  for (const auto& [number, device, own] :
       {std::tuple{'1', &start.com1, &system.com1}, std::tuple{'2', &start.com2, &system.com2}}) {
    usage += std::string("  --com") + number + " DEVICE  the device opened as COM" + number +
             " in this run (default " + *device + ":\n                 Com" + number +
             " of korvane.ini in the current folder, else " + *own + ")\n";
  }
  return usage;
}

}  // namespace korvane
