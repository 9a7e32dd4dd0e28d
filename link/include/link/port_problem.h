// What the operator is told when the serial line fails: the device, the
// system's words, and what to do about it where there is something to do.
#pragma once

#include <string>

#include "platform/system_error.h"

namespace korvane {

std::string DescribePortProblem(const SystemError& error);

}  // namespace korvane
