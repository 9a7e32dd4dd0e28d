// The saved message, leddata.txt: the text as raw GB2312 bytes, line breaks as
// 13 10, no header and no terminating zero. Only its first TEXT_BUF_SIZE bytes
// are ever read. Files written by earlier consoles read the same, and the
// other way round. The console's Display and Save commands are built on this.
#pragma once

#include <string>
#include <string_view>

#include "text/message_text.h"

namespace korvane {

enum class MessageFileStatus {
  kRead,
  kNotFound,   // could not be opened, or is no regular file (a FIFO or a device is never waited on)
  kReadError,  // opened, but reading failed
};

struct MessageFileRead {
  MessageFileStatus status = MessageFileStatus::kNotFound;
  std::string bytes;  // kRead: the first min(file length, TEXT_BUF_SIZE) bytes
  std::string cause;  // otherwise: the path and the system's words, for the operator
};

MessageFileRead ReadMessageFile(const std::string& path);

// What the operator must be told about loaded bytes that the edit box cannot
// hold as they are (bytes that are no GB2312 text, lone 13 and lone 10
// included), so that a later save cannot change them unnoticed. Only the bytes
// before a zero byte count, as the edit box shows only those. Empty when
// there is nothing to tell.
std::string LoadedMessageWarning(std::string_view bytes);

// Where ReplaceMessageFile writes before it renames, beside the file.
std::string MessageTemporaryPath(const std::string& path);

// Replaces the file at `path` with `bytes` whole, or leaves it byte for byte
// as it was (see ReplaceFile); a link at `path` is kept and the file it leads
// to replaced. Returns an empty string on success, else the cause for the
// operator.
std::string ReplaceMessageFile(const std::string& path, std::string_view bytes);

}  // namespace korvane
