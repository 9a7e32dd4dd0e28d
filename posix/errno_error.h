// errno values as the seam's SystemError.
#pragma once

#include <string>

#include "platform/system_error.h"

namespace korvane::posix {

SystemError ErrnoError(int error, std::string subject);
// A refusal of our own, not an errno: `text` says what was wrong.
SystemError Refusal(ErrorKind kind, std::string text, std::string subject);

}  // namespace korvane::posix
