// errno values as the seam's SystemError: the seam's own conversion
// (platform/system_error.h), under the names the POSIX half has always used.
#pragma once

#include "platform/system_error.h"

namespace korvane::posix {

using korvane::ErrnoError;
using korvane::Refusal;

}  // namespace korvane::posix
