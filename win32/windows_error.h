// GetLastError() values as the seam's SystemError.
#pragma once

#include <string>

#include "platform/system_error.h"

namespace korvane::win32 {

// `error` with the system's own words for it, from FormatMessage, in UTF-8.
SystemError WindowsError(unsigned long error, std::string subject);
// A refusal of our own, not a system error: `text` says what was wrong.
SystemError Refusal(ErrorKind kind, std::string text, std::string subject);

}  // namespace korvane::win32
