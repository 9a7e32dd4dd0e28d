// Files through the seam: reading the start of a regular file, and replacing
// a file whole or not at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace korvane {

enum class FileReadStatus {
  kRead,
  kNotFound,   // could not be opened, or is no regular file (never waited on)
  kReadError,  // opened, but reading failed
};

struct FileStart {
  FileReadStatus status = FileReadStatus::kNotFound;
  std::string bytes;                 // kRead: the first min(file length, limit) bytes
  std::optional<SystemError> error;  // otherwise: why
};

// Reads the first min(file length, `limit`) bytes of the regular file at
// `path`. A FIFO, a device or a folder in the file's place counts as not
// found, and is never waited on. A file that shrinks while it is read gives
// what it holds then.
FileStart ReadFileStart(const std::string& path, std::size_t limit);

// Where ReplaceFile writes before it renames: beside the file it replaces.
std::string ReplacementPath(const std::string& path);

// Replaces the file at `path` with `bytes` whole, or leaves it byte for byte
// as it was: writes ReplacementPath of it, flushes that to the disk and renames
// it over the old file, keeping the old file's permissions. When `path` is a
// symbolic link the file it leads to is replaced and the link kept. Anything
// but a regular file at `path` is refused. On failure the temporary file is
// removed and the cause returned.
std::optional<SystemError> ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace korvane
