// What the console keeps between runs: the message file and the port settings.
//
// Principles of operation. The store owns the two files in the current folder,
// leddata.txt (here) and korvane.ini (store/port_settings.h), and nothing else:
// their formats, what of them is read, and how they are rewritten, whole or
// not at all, through the seam's ReplaceFile. It holds bytes, never the
// window's Unicode: the console converts. A failure comes back as the seam's
// SystemError, a value; the console and the programs turn it into the
// operator's message, so the store words nothing but its own refusals and
// the warnings about what a file holds.
//
// The saved message, leddata.txt: the text as raw GB2312 bytes, line breaks as
// 13 10, no header and no terminating zero. Only its first TEXT_BUF_SIZE bytes
// are ever read. Files written by earlier consoles read the same, and the
// other way round. The console's Display and Save commands are built on this.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "text/message_text.h"

namespace korvane {

enum class MessageFileStatus {
  kRead,
  kNotFound,   // could not be opened, or is no regular file (a FIFO or a device is never waited on)
  kReadError,  // opened, but reading failed
};

struct MessageFileRead {
  MessageFileStatus status = MessageFileStatus::kNotFound;
  std::string bytes;                 // kRead: the first min(file length, TEXT_BUF_SIZE) bytes
  std::optional<SystemError> error;  // otherwise: why, when the system said
};

MessageFileRead ReadMessageFile(const std::string& path);

// The text of loaded bytes: up to the first zero byte, which ends it, as the
// edit box holds it and as a Send of the file composes it.
std::string_view MessageText(std::string_view bytes);

// What the operator must be told when loaded bytes hold a zero byte: where
// the first stands (byte and line), and that what follows it is neither
// shown nor sent, and that a save drops it. Empty when there is none.
std::string ZeroByteWarning(std::string_view bytes);

// What the operator must be told about loaded bytes that the edit box cannot
// hold as they are, so that a later save cannot change them unnoticed: a zero
// byte (ZeroByteWarning), and in the text before it bytes that are no GB2312
// text (lone 13 and lone 10 included). Empty when there is nothing to tell.
std::string LoadedMessageWarning(std::string_view bytes);

// What the edit box shows of loaded bytes, and what the operator is told.
struct ShownMessage {
  std::string utf8;     // the text as the edit box holds it ("\n" a line break)
  std::string warning;  // empty when there is nothing to tell
};
// The text before the first zero byte as GB2312, with LoadedMessageWarning.
// A text that is no GB2312 but UTF-8 with a character beyond ASCII (what a
// Linux editor saves; a leading byte order mark is dropped) is shown
// converted instead, with msg::kMessageWasUtf8: a Save writes it back as
// GB2312. The bytes themselves are the caller's, as read.
ShownMessage ShowLoadedMessage(std::string_view bytes);

// Replaces the file at `path` with `bytes` whole, or leaves it byte for byte
// as it was (see ReplaceFile: saves of one file by several consoles take
// turns, and a reader never sees half of one); a link at `path` is kept and
// the file it leads to replaced; a file its owner marked read-only is refused
// and kept. Returns the cause of a failure.
std::optional<SystemError> ReplaceMessageFile(const std::string& path, std::string_view bytes);

// Starts a work folder's message file: an empty one at `path` when nothing
// stands there, so that the first load finds an empty message rather than
// none. Whatever stands there (a message, a folder, a link) is left byte for
// byte as it was. Returns the cause when the file could not be made.
std::optional<SystemError> StartMessageFile(const std::string& path);

}  // namespace korvane
