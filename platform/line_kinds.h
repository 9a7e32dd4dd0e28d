// The kinds of line MakeSerialLine's line opens, by the name it is given.
// Internal to the seam.
#pragma once

#include <memory>

#include "platform/serial_line.h"

namespace korvane {

// A serial port or a pseudo-terminal by its path or COM name: posix/, win32/.
std::unique_ptr<SerialLine> MakeDeviceLine();
// A serial device server by its network name: platform/network_line.cpp,
// over platform/socket_steps.h.
std::unique_ptr<SerialLine> MakeNetworkLine();

}  // namespace korvane
