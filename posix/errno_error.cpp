/*
 * Turns errno values into the seam's SystemError, with strerror's text and a coarse ErrorKind, and
 * builds refusals of the program's own, which carry code 0.
 */
#include "errno_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane::posix {

namespace {

// Only these errno values get a kind of their own; all others become kOther.
ErrorKind KindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return ErrorKind::kNotFound;
    case EACCES:
    case EPERM:
      return ErrorKind::kAccessDenied;
    case EBUSY:
      return ErrorKind::kBusy;
    case ENOTTY:
      return ErrorKind::kNotSerialPort;
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace

SystemError ErrnoError(int error, std::string subject) {
  return {KindOf(error), error, std::strerror(error), std::move(subject)};
}

// Code 0 marks that no errno lies behind this error.
SystemError Refusal(ErrorKind kind, std::string text, std::string subject) {
  return {kind, 0, std::move(text), std::move(subject)};
}

}  // namespace korvane::posix
