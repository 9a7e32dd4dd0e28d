// Which device each of the console's two port names opens: the system's
// names, korvane.ini's over them (store/port_settings.h), and a program's
// --com1 and --com2 over those for one run (core/command_line.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_line.h"

namespace korvane {

// A port name may lead to a group of lines, one board each, that are sent the
// same frame: their names separated by commas ("COM5, COM6"), blanks around
// each not counting. A name without a comma is one line, as it always was;
// so no device whose name holds a comma can be named.
//
// The line names of `name`, each trimmed, in order; an empty one stays in
// as empty (CheckPortName refuses it).
std::vector<std::string> GroupLineNames(std::string_view name);

// By default the system's first two serial ports.
struct PortNames {
  std::string com1 = SystemPortName(1);
  std::string com2 = SystemPortName(2);
  bool operator==(const PortNames&) const = default;
};

}  // namespace korvane
