// The platform seam: everything the console asks of the operating system.
//
// Principles of operation. The headers in platform/ are the whole contract;
// posix/ fills it in on Linux and win32/ on Windows, and the build picks one.
// Nothing above the seam sees a descriptor, a HANDLE or an errno: every
// failure comes back as one SystemError, a code and the system's own words
// for it (strerror on POSIX, FormatMessage on Windows), with the file or
// device it concerns, so that the operator's message always says why.
#pragma once

#include <optional>
#include <string>

namespace korvane {

// What kind of failure it was, where the console has something to say about it.
enum class ErrorKind {
  kNotFound,        // no such file or device
  kAccessDenied,    // refused by the system's permissions
  kBusy,            // another program holds the port
  kNotSerialPort,   // opened, but it is no serial line
  kNotRegularFile,  // a FIFO, device or folder stands where a file should be
  kOther,
};

struct SystemError {
  ErrorKind kind = ErrorKind::kOther;
  long code = 0;        // errno or GetLastError(); 0 for a refusal of our own
  std::string text;     // the system's words for `code`, or ours for a refusal
  std::string subject;  // the file or device it concerns; may be empty

  // "subject: text", for the operator.
  std::string Describe() const;
};

// error->Describe(), or "" when there is none.
std::string Describe(const std::optional<SystemError>& error);

// An errno value (the C library's, which both systems have) with strerror's
// words for it. For code that calls the C library itself, as the virtual
// board does; the seam's Windows half speaks of GetLastError() instead.
SystemError ErrnoError(int error, std::string subject);
// A refusal of our own, not a system error: `text` says what was wrong.
SystemError Refusal(ErrorKind kind, std::string text, std::string subject);

}  // namespace korvane
