/*
 * Builds the SystemError values the platform code returns, and turns them into words for the
 * operator. Each Cause is looked up in one table for its ErrorKind and its words, and POSIX errno
 * values are first mapped to a Cause. CodedError fills every field, Because relabels an error
 * already made while keeping its code and text, and the Refusal overloads make errors with code 0
 * that the program raises itself.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <utility>

#include "errno_words.h"
#include "text/messages.h"

namespace korvane {

namespace {

// One row of the table: the kind callers may branch on, and the operator's words, which become the
// SystemError's cause.
struct CauseRow {
  Cause cause;
  ErrorKind kind;
  const char* words;
};

// Every cause's kind and its words for the operator, whichever system it
// came from.
constexpr CauseRow kCauses[] = {
    {Cause::kUnknown, ErrorKind::kOther, msg::kCauseUnknown},
    {Cause::kDeviceMissing, ErrorKind::kNotFound, msg::kCauseDeviceMissing},
    {Cause::kNotSerialPort, ErrorKind::kNotSerialPort, msg::kCauseNotSerialPort},
    {Cause::kPtyMaster, ErrorKind::kNotSerialPort, msg::kCausePtyMaster},
    {Cause::kOwnTerminal, ErrorKind::kNotSerialPort, msg::kCauseOwnTerminal},
    {Cause::kNotRegularFile, ErrorKind::kNotRegularFile, msg::kCauseNotRegularFile},
    {Cause::kReadOnlyFile, ErrorKind::kAccessDenied, msg::kCauseReadOnlyFile},
    {Cause::kSaveUnfinished, ErrorKind::kBusy, msg::kCauseSaveUnfinished},
    {Cause::kUnreadable, ErrorKind::kOther, msg::kCauseUnreadable},
    {Cause::kNoSuchFile, ErrorKind::kNotFound, msg::kCauseNoSuchFile},
    {Cause::kNoSuchPath, ErrorKind::kNotFound, msg::kCauseNoSuchPath},
    {Cause::kNoSuchDevice, ErrorKind::kNotFound, msg::kCauseNoSuchDevice},
    {Cause::kPermission, ErrorKind::kAccessDenied, msg::kCausePermission},
    {Cause::kBusy, ErrorKind::kBusy, msg::kCauseBusy},
    {Cause::kNoSpace, ErrorKind::kOther, msg::kCauseNoSpace},
    {Cause::kIoError, ErrorKind::kOther, msg::kCauseIoError},
    {Cause::kNotTty, ErrorKind::kNotSerialPort, msg::kCauseNotTty},
    {Cause::kTimedOut, ErrorKind::kOther, msg::kCauseTimedOut},
    {Cause::kRefused, ErrorKind::kOther, msg::kCauseRefused},
    {Cause::kConnectionReset, ErrorKind::kOther, msg::kCauseConnectionReset},
    {Cause::kUnreachable, ErrorKind::kOther, msg::kCauseUnreachable},
    {Cause::kAddressInUse, ErrorKind::kOther, msg::kCauseAddressInUse},
    {Cause::kIsFolder, ErrorKind::kOther, msg::kCauseIsFolder},
    {Cause::kNotFolder, ErrorKind::kOther, msg::kCauseNotFolder},
    {Cause::kReadOnlyDisk, ErrorKind::kOther, msg::kCauseReadOnlyDisk},
    {Cause::kExists, ErrorKind::kOther, msg::kCauseExists},
    {Cause::kNotOpen, ErrorKind::kOther, msg::kCauseNotOpen},
    {Cause::kInvalid, ErrorKind::kOther, msg::kCauseInvalid},
    {Cause::kTooManyOpen, ErrorKind::kOther, msg::kCauseTooManyOpen},
    {Cause::kNameTooLong, ErrorKind::kOther, msg::kCauseNameTooLong},
    {Cause::kBadName, ErrorKind::kOther, msg::kCauseBadName},
    {Cause::kLinkLoop, ErrorKind::kOther, msg::kCauseLinkLoop},
    {Cause::kNoMemory, ErrorKind::kOther, msg::kCauseNoMemory},
    {Cause::kLineBroken, ErrorKind::kOther, msg::kCauseLineBroken},
    {Cause::kTryAgain, ErrorKind::kOther, msg::kCauseTryAgain},
    {Cause::kNotSupported, ErrorKind::kOther, msg::kCauseNotSupported},
    {Cause::kFileTooLarge, ErrorKind::kOther, msg::kCauseFileTooLarge},
    {Cause::kOtherDisk, ErrorKind::kOther, msg::kCauseOtherDisk},
    {Cause::kNotReady, ErrorKind::kOther, msg::kCauseNotReady},
    {Cause::kAborted, ErrorKind::kOther, msg::kCauseAborted},
    {Cause::kNoSuchHost, ErrorKind::kNotFound, msg::kCauseNoSuchHost},
    {Cause::kNameServerSilent, ErrorKind::kOther, msg::kCauseNameServerSilent},
    {Cause::kServerClosed, ErrorKind::kOther, msg::kCauseServerClosed},
    {Cause::kServerPortBusy, ErrorKind::kBusy, msg::kCauseServerPortBusy},
    {Cause::kServerRefused, ErrorKind::kOther, msg::kCauseServerRefused},
    {Cause::kServerSilent, ErrorKind::kOther, msg::kCauseServerSilent},
    {Cause::kServerOtherwise, ErrorKind::kOther, msg::kCauseServerOtherwise},
};

// A linear search of the table; a cause with no row falls back to the first row, so kUnknown must
// stay first for that fallback to read as unknown.
const CauseRow& RowOf(Cause cause) {
  for (const CauseRow& row : kCauses) {
    if (row.cause == cause) return row;
  }
  return kCauses[0];
}

// Folds errno values that mean the same to the operator into one cause; any value not listed
// becomes kUnknown, still paired with the text ErrnoWords gives.
Cause CauseOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return Cause::kNoSuchFile;
    case ENODEV:
    case ENXIO:
      return Cause::kNoSuchDevice;
    case EACCES:
    case EPERM:
      return Cause::kPermission;
    case EBUSY:
    case ETXTBSY:
      return Cause::kBusy;
    case ENOSPC:
#ifdef EDQUOT
    // EDQUOT is not defined everywhere; where it is, an exceeded quota reads as a full disk.
    case EDQUOT:
#endif
      return Cause::kNoSpace;
    case EIO:
      return Cause::kIoError;
    case ENOTTY:
      return Cause::kNotTty;
    case ETIMEDOUT:
      return Cause::kTimedOut;
    case ECONNREFUSED:
      return Cause::kRefused;
    case ECONNRESET:
    case ECONNABORTED:
      return Cause::kConnectionReset;
    case ENETUNREACH:
    case EHOSTUNREACH:
      return Cause::kUnreachable;
    case EADDRINUSE:
      return Cause::kAddressInUse;
    case EISDIR:
      return Cause::kIsFolder;
    case ENOTDIR:
      return Cause::kNotFolder;
    case EROFS:
      return Cause::kReadOnlyDisk;
    case EEXIST:
    case ENOTEMPTY:
      return Cause::kExists;
    case EBADF:
      return Cause::kNotOpen;
    case EINVAL:
      return Cause::kInvalid;
    case EMFILE:
    case ENFILE:
      return Cause::kTooManyOpen;
    case ENAMETOOLONG:
      return Cause::kNameTooLong;
    case ELOOP:
      return Cause::kLinkLoop;
    case ENOMEM:
      return Cause::kNoMemory;
    case EPIPE:
      return Cause::kLineBroken;
    case EAGAIN:
      return Cause::kTryAgain;
    case ENOTSUP:
    case ENOSYS:
      return Cause::kNotSupported;
    case EFBIG:
      return Cause::kFileTooLarge;
    case EXDEV:
      return Cause::kOtherDisk;
    case ECANCELED:
    case EINTR:
      return Cause::kAborted;
    default:
      return Cause::kUnknown;
  }
}

}  // namespace

// Cause words, then the system's text in full-width parentheses when there is any, then the
// subject in front with a full-width colon: subject "COM3", words W and text T give "COM3：W（T）";
// with no subject and no text, just W.
std::string SystemError::Describe() const {
  std::string words = cause;
  if (!text.empty()) words += "（" + text + "）";
  return subject.empty() ? words : subject + "：" + words;
}

std::string Describe(const std::optional<SystemError>& error) {
  return error ? error->Describe() : std::string();
}

// Keeps the errno value as the code and ErrnoWords' text as the text, beside the mapped cause's
// kind and words.
SystemError ErrnoError(int error, std::string subject) {
  return CodedError(CauseOfErrno(error), error, ErrnoWords(error), std::move(subject));
}

// Kind and words always come from the table, never from the caller, so the two cannot disagree for
// a cause.
SystemError CodedError(Cause cause, long code, std::string text, std::string subject) {
  const CauseRow& row = RowOf(cause);
  return {row.kind, code, row.words, std::move(text), std::move(subject)};
}

// Relabels an error already made: code, system text and subject stay and only the kind and words
// change, so an errno error turned into kReadOnlyFile keeps its errno code and text.
SystemError Because(Cause cause, SystemError error) {
  const CauseRow& row = RowOf(cause);
  error.kind = row.kind;
  error.cause = row.words;
  return error;
}

// An error the program raises itself: code 0 and no system text, so Describe shows only the
// cause's words and the subject.
SystemError Refusal(Cause cause, std::string subject) {
  return CodedError(cause, 0, {}, std::move(subject));
}

// Bypasses the table: the caller picks the kind and supplies the words, with no system text.
SystemError Refusal(ErrorKind kind, std::string words, std::string subject) {
  return {kind, 0, std::move(words), {}, std::move(subject)};
}

}  // namespace korvane
