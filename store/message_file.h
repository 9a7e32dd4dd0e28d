// The saved message, leddata.txt: the text as raw GB2312 bytes, line breaks as
// 13 10, no header and no terminating zero. Only its first TEXT_BUF_SIZE bytes
// are ever read. Files written by earlier consoles read the same, and the
// other way round.
#pragma once

#include <string>
#include <string_view>

#include "core/operator_surface.h"
#include "core/text_buffer.h"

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

// Loads the file at `path` into `text` (with a zero after it) and sets
// `length`, then shows it in the edit box, then any LoadedMessageWarning.
// When it cannot be opened the not-found message is shown, when it cannot be
// read the read-fault message; then nothing changes.
void LoadMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text, int& length);

// Asks before overwriting; on yes reads the edit text into `text` and writes
// it to the file at `path` with ReplaceMessageFile. An edit text that GB2312
// cannot hold or that is longer than TEXT_BUF_SIZE - 1 bytes is refused with a
// message; then, as on a failed write, the file stays as it was.
void SaveMessage(const std::string& path, OperatorSurface& surface, TextBuffer& text);

// Where ReplaceMessageFile writes before it renames: `path` + ".tmp".
std::string MessageTemporaryPath(const std::string& path);

// Replaces the file at `path` with `bytes` whole, or leaves it byte for byte
// as it was: writes MessageTemporaryPath(path), syncs it to the disk and
// renames it over `path`, keeping the old file's permission bits. When `path`
// is a symbolic link, the file it leads to is replaced and the link kept.
// Refuses to replace anything but a regular file. Returns an empty string on success,
// else the cause for the operator; a temporary file it opened is then removed.
std::string ReplaceMessageFile(const std::string& link_or_path, std::string_view bytes);

}  // namespace korvane
