// Which device each of the console's two port names opens.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial_line.h"

namespace korvane {

// By default the system's first two serial ports.
struct PortNames {
  std::string com1 = SystemPortName(1);
  std::string com2 = SystemPortName(2);
  bool operator==(const PortNames&) const = default;
};

enum class PortOption {
  kNotPortOption,  // args[i] is not --com1 / --com2
  kTaken,          // args[i] and its value were taken; i was advanced past them
  kMissingValue,   // --com1 / --com2 at the end with no device
};

// Takes "--com1 DEVICE", "--com2 DEVICE" (or "--com1=DEVICE") at argv[i].
PortOption TakePortOption(int argc, char** argv, int& i, PortNames& ports);

// The usage lines of --com1 and --com2: `start` is what the program starts
// from without them (korvane.ini's names, else the system's).
std::string PortOptionsUsage(const PortNames& start);

}  // namespace korvane
