// What the operator is told when the serial line fails: the device and the
// system's words, then, on a line of their own, what to do about it where
// there is something to do (msg::kPortDeniedHint, msg::kPortBusyHint).
#pragma once

#include <string>

#include "platform/system_error.h"

namespace korvane {

std::string DescribePortProblem(const SystemError& error);

}  // namespace korvane
