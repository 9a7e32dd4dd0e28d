#include "link/port_problem.h"

namespace korvane {

std::string DescribePortProblem(const SystemError& error) {
  std::string text = error.Describe();
  switch (error.kind) {
    case ErrorKind::kAccessDenied:
      text += " (the user must be in the 'dialout' group to use serial ports)";
      break;
    case ErrorKind::kBusy:
      text += " (another program is using this port)";
      break;
    default:
      break;
  }
  return text;
}

}  // namespace korvane
