// Which device each of the console's two port names opens.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

struct PortNames {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
};

enum class PortOption {
  kNotPortOption,  // args[i] is not --com1 / --com2
  kTaken,          // args[i] and its value were taken; i was advanced past them
  kMissingValue,   // --com1 / --com2 at the end with no device
};

// Takes "--com1 DEVICE", "--com2 DEVICE" (or "--com1=DEVICE") at argv[i].
PortOption TakePortOption(int argc, char** argv, int& i, PortNames& ports);

inline constexpr std::string_view PORT_OPTIONS_USAGE =
    "  --com1 DEVICE  the device opened as COM1 (default /dev/ttyS0)\n"
    "  --com2 DEVICE  the device opened as COM2 (default /dev/ttyS1)\n";

}  // namespace korvane
