#include "platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane {

namespace {

ErrorKind KindOfErrno(int error) {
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

std::string SystemError::Describe() const { return subject.empty() ? text : subject + ": " + text; }

std::string Describe(const std::optional<SystemError>& error) {
  return error ? error->Describe() : std::string();
}

SystemError ErrnoError(int error, std::string subject) {
  return {KindOfErrno(error), error, std::strerror(error), std::move(subject)};
}

SystemError Refusal(ErrorKind kind, std::string text, std::string subject) {
  return {kind, 0, std::move(text), std::move(subject)};
}

}  // namespace korvane
