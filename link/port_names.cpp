#include "link/port_names.h"

namespace korvane {

PortOption TakePortOption(int argc, char** argv, int& i, PortNames& ports) {
  const std::string_view arg = argv[i];
  for (auto [name, device] : {std::pair{std::string_view("--com1"), &ports.com1},
                              std::pair{std::string_view("--com2"), &ports.com2}}) {
    if (arg == name) {
      if (i + 1 >= argc) return PortOption::kMissingValue;
      *device = argv[i + 1];
      i += 2;
      return PortOption::kTaken;
    }
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
      *device = std::string(arg.substr(name.size() + 1));
      i += 1;
      return PortOption::kTaken;
    }
  }
  return PortOption::kNotPortOption;
}

std::string PortOptionsUsage() {
  const PortNames defaults;
  return "  --com1 DEVICE  the device opened as COM1 (default " + defaults.com1 + ")\n" +
         "  --com2 DEVICE  the device opened as COM2 (default " + defaults.com2 + ")\n";
}

}  // namespace korvane
