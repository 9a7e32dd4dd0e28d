// Which device each of the console's two port names opens: the system's
// names, korvane.ini's over them (store/port_settings.h), and a program's
// --com1 and --com2 over those for one run (core/command_line.h).
#pragma once

#include <string>

#include "platform/serial_line.h"

namespace korvane {

// By default the system's first two serial ports.
struct PortNames {
  std::string com1 = SystemPortName(1);
  std::string com2 = SystemPortName(2);
  bool operator==(const PortNames&) const = default;
};

}  // namespace korvane
