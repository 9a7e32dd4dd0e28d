/*
 * Adds a hint on a line of its own for a denied or busy port; any other error gets only Describe's
 * text.
 */
#include "link/port_problem.h"

#include "text/messages.h"

namespace korvane {

std::string DescribePortProblem(const SystemError& error) {
  std::string text = error.Describe();
  switch (error.kind) {
    case ErrorKind::kAccessDenied:
      text = text + "\n" + msg::kPortDeniedHint;
      break;
    case ErrorKind::kBusy:
      text = text + "\n" + msg::kPortBusyHint;
      break;
    default:
      break;
  }
  return text;
}

}  // namespace korvane
