#include "platform/system_error.h"

namespace korvane {

std::string SystemError::Describe() const { return subject.empty() ? text : subject + ": " + text; }

}  // namespace korvane
