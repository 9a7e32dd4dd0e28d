// The platform seam: everything the console asks of the operating system.
//
// Principles of operation. The headers in platform/ are the whole contract;
// posix/ fills it in on Linux and win32/ on Windows, and the build picks one.
// Nothing above the seam sees a descriptor, a HANDLE or an errno: every
// failure comes back as one SystemError, a code, the project's Chinese words
// for its cause and the system's own words for it (strerror on POSIX,
// FormatMessage on Windows), with the file or device it concerns, so that the
// operator's message always says why, in Chinese, and what the system said.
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

// The causes the operator is told of in the project's own words, whichever
// system reported them. Each half of the seam names the cause of its codes;
// one table (platform/system_error.cpp) gives each its kind and its words
// (text/messages.h).
enum class Cause {
  kUnknown,  // a code no row names: the system's words alone say what it is
  // The project's own refusals.
  kDeviceMissing,   // a port's name stands for no device
  kNotSerialPort,   // opened, but no serial line
  kPtyMaster,       // /dev/ptmx: a pseudo-terminal's master side, which leads to no board
  kOwnTerminal,     // the program's controlling terminal or one of its standard streams
  kNotRegularFile,  // a FIFO, a device or a folder where a file should be
  kReadOnlyFile,    // its owner marked it read-only
  kSaveUnfinished,  // another save of the file holds its lock too long
  kUnreadable,      // a file whose start could not be read
  // The systems' common causes.
  kNoSuchFile,
  kNoSuchPath,
  kNoSuchDevice,
  kPermission,
  kBusy,
  kNoSpace,
  kIoError,
  kNotTty,
  kTimedOut,
  kRefused,
  kConnectionReset,
  kUnreachable,
  kAddressInUse,
  kIsFolder,
  kNotFolder,
  kReadOnlyDisk,
  kExists,
  kNotOpen,
  kInvalid,
  kTooManyOpen,
  kNameTooLong,
  kBadName,
  kLinkLoop,
  kNoMemory,
  kLineBroken,
  kTryAgain,
  kNotSupported,
  kFileTooLarge,
  kOtherDisk,
  kNotReady,
  kAborted,
  // A device server's, over the network.
  kNoSuchHost,
  kNameServerSilent,  // the host's name was not resolved within the open's bound
  kServerClosed,      // the server closed the connection
  kServerPortBusy,    // it said another client holds its line, and closed
  kServerRefused,     // it refused the COM port option (RFC 2217) or binary mode
  kServerSilent,      // it did not answer a negotiation or a setting in time
  kServerOtherwise,   // it confirmed a setting with another value
};

struct SystemError {
  ErrorKind kind = ErrorKind::kOther;
  long code = 0;        // errno or GetLastError(); 0 for a refusal of our own
  std::string cause;    // the project's words for it, in Chinese
  std::string text;     // the system's own words for `code`; empty for a refusal
  std::string subject;  // the file or device it concerns; may be empty

  // "subject：cause（text）", for the operator: ours first, then the
  // system's in brackets, e.g. "/dev/ttyUSB0：没有权限（Permission denied）".
  std::string Describe() const;
};

// error->Describe(), or "" when there is none.
std::string Describe(const std::optional<SystemError>& error);

// An errno value (the C library's, which both systems have) with strerror's
// words for it. For code that calls the C library itself, as the virtual
// board does; the seam's Windows half speaks of GetLastError() instead.
SystemError ErrnoError(int error, std::string subject);
// For the seam's halves: a system's `code` of `cause`, with the system's
// `text` for it.
SystemError CodedError(Cause cause, long code, std::string text, std::string subject);
// `error` told as `cause` (its kind and words), where the call that failed
// says more than the code: a port's access denied is another program holding
// it, a file refused for its write bit is read-only. The system's code and
// words stay.
SystemError Because(Cause cause, SystemError error);
// A refusal of our own, not a system error.
SystemError Refusal(Cause cause, std::string subject);
// A refusal of our own whose `words`, in Chinese, say what was wrong.
SystemError Refusal(ErrorKind kind, std::string words, std::string subject);

}  // namespace korvane
