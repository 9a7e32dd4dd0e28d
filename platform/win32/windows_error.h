// GetLastError() values as the seam's SystemError.
#pragma once

#include <string>

#include "platform/system_error.h"

namespace korvane::win32 {

// `error` with the system's own words for it, from FormatMessage, in UTF-8.
SystemError WindowsError(unsigned long error, std::string subject);
using korvane::Refusal;

}  // namespace korvane::win32
