/*
 * Turns a Windows error code into the seam's SystemError. CauseOf sorts GetLastError() and Winsock
 * codes into a Cause, and SystemText fetches the system's own wording through FormatMessageW,
 * trims its ending and converts it to UTF-8. WindowsError joins both with the raw code and the
 * subject through CodedError. Separately, ErrnoWords gives the C runtime's strerror text for
 * errno-reporting calls.
 */
#include "windows_error.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "errno_words.h"
#include "text/messages.h"
#include "win32/wide_text.h"

namespace korvane::win32 {

namespace {

// Several related codes fold into one Cause, so a caller tests the Cause and not the exact code;
// every code not listed here falls to kUnknown.
Cause CauseOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return Cause::kNoSuchFile;
    // Winsock's codes, which a network line's GetLastError() gives, say
    // what POSIX's errno says of the same failure.
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
      return Cause::kNoSuchHost;
    case WSATRY_AGAIN:
    case WSAEWOULDBLOCK:
      return Cause::kTryAgain;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
      return Cause::kNoSuchPath;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_DEVICE_REMOVED:
      return Cause::kNoSuchDevice;
    case ERROR_ACCESS_DENIED:
    case WSAEACCES:
      return Cause::kPermission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_DEVICE_IN_USE:
      return Cause::kBusy;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Cause::kNoSpace;
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return Cause::kIoError;
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ERROR_COUNTER_TIMEOUT:
    case WAIT_TIMEOUT:
    case WSAETIMEDOUT:
      return Cause::kTimedOut;
    case ERROR_CONNECTION_REFUSED:
    case WSAECONNREFUSED:
      return Cause::kRefused;
    case ERROR_CONNECTION_ABORTED:
    case ERROR_NETNAME_DELETED:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
      return Cause::kConnectionReset;
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
      return Cause::kUnreachable;
    case WSAEADDRINUSE:
      return Cause::kAddressInUse;
    case ERROR_DIRECTORY:
      return Cause::kNotFolder;
    case ERROR_WRITE_PROTECT:
      return Cause::kReadOnlyDisk;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return Cause::kExists;
    case ERROR_INVALID_HANDLE:
    case WSAENOTSOCK:
    case WSAENOTCONN:
      return Cause::kNotOpen;
    case ERROR_INVALID_PARAMETER:
    case WSAEINVAL:
    case WSAEFAULT:
      return Cause::kInvalid;
    case ERROR_TOO_MANY_OPEN_FILES:
    case WSAEMFILE:
      return Cause::kTooManyOpen;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return Cause::kNameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return Cause::kBadName;
    case ERROR_CANT_RESOLVE_FILENAME:
      return Cause::kLinkLoop;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case WSAENOBUFS:
      return Cause::kNoMemory;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case WSAESHUTDOWN:
      return Cause::kLineBroken;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case WSAEOPNOTSUPP:
    case WSAEAFNOSUPPORT:
    case WSAEPROTONOSUPPORT:
      return Cause::kNotSupported;
    case ERROR_FILE_TOO_LARGE:
      return Cause::kFileTooLarge;
    case ERROR_NOT_SAME_DEVICE:
      return Cause::kOtherDisk;
    case ERROR_NOT_READY:
      return Cause::kNotReady;
    case ERROR_OPERATION_ABORTED:
    case WSAEINTR:
      return Cause::kAborted;
    default:
      return Cause::kUnknown;
  }
}

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the text itself and store its
// address through the pointer argument, hence &buffer cast to wchar_t*; that allocation must be
// released with LocalFree. Language 0 lets the system pick its own language.
std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // length counts wide characters without the terminator; 0 means no message was found, and the
  // text stays empty.
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  ::LocalFree(buffer);
  // The system's words end in a full stop and a line break; the operator's
  // message puts them after a device or file name, as strerror's are.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.' || text.back() == L'\u3002')) {
    text.pop_back();
  }
  // No system text for this code, or nothing left after trimming: the code's own message from
  // msg::ErrorCode stands in its place.
  if (text.empty()) return msg::ErrorCode(error);
  return Utf8(text);
}

}  // namespace

// DWORD is 32 bits and so is long on Windows, so codes with the top bit set are stored as negative
// values.
SystemError WindowsError(unsigned long error, std::string subject) {
  return CodedError(CauseOf(error), static_cast<long>(error), SystemText(error),
                    std::move(subject));
}

}  // namespace korvane::win32

namespace korvane {

// The C runtime's words, for the few C library calls that report through
// errno; the seam's own calls speak of GetLastError() instead.
std::string ErrnoWords(int error) { return std::strerror(error); }

}  // namespace korvane
