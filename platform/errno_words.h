// strerror's words, which each half of the seam gives in the operator's
// language where the system has them.
#pragma once

#include <string>

namespace korvane {

// The system's words for the errno value `error`, in UTF-8.
std::string ErrnoWords(int error);

}  // namespace korvane
