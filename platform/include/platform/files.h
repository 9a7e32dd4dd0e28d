// Files through the seam: reading the start of a regular file, and replacing
// a file whole or not at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// `path` as the system writes it for the operator: absolute (taken from the
// current folder), with no "." or ".." steps and the system's own separators
// (backslashes on Windows). The file need not exist; a path the system cannot
// make absolute is only tidied.
std::string SystemPath(const std::string& path);
// The folder holding `path`, as SystemPath writes it, with no trailing
// separator but for a root.
std::string SystemFolderOf(const std::string& path);

// Replaces the file at `path` with `bytes` whole, or leaves it byte for byte
// as it was: writes a temporary file of its own beside it (created anew,
// never one that was there), flushes that to the disk and renames it over the
// old file, keeping the old file's permissions. When `path` is a symbolic
// link the file it leads to is replaced, beside itself, and the link kept.
// Anything but a regular file at `path` is refused. On failure the temporary
// file is removed and the cause returned.
//
// Saves of one file, by any number of programs, take turns: each holds an
// advisory lock on ReplacementLockPath of the file, beside it, made by the
// first save and kept (a lock on the file itself would be neither there
// before the first save nor the same file after a rename). A save waits at
// most REPLACE_LOCK_WAIT for the one before it, then fails with kBusy. So the
// file always holds one save's bytes whole, each save that succeeded was in
// it until the next one replaced it, and a reader sees the old file or the
// new one, never a mixture (wine's ReplaceFileW moves the old one aside
// first, so there a reader may find none for a moment). Temporary files of a
// save that was killed are removed by the next save of the same file.
std::optional<SystemError> ReplaceFile(const std::string& path, std::string_view bytes);

inline constexpr std::chrono::milliseconds REPLACE_LOCK_WAIT{10000};

// Writes `bytes` to `path` whole or not at all, as ReplaceFile does but with
// no lock, for a file that only one program writes: through a temporary of
// its own beside `path`, created anew under ReplaceFile's unpredictable names
// (never a file or a link that was there), flushed to the disk and renamed
// over what stood at `path`, a link included, which is replaced and not
// followed. The new file has a new file's permissions; on failure nothing is
// left behind.
std::optional<SystemError> WriteFileAnew(const std::string& path, std::string_view bytes);

// Makes an empty file at `path` when nothing stands there, in one step that
// never opens what does: a file, a folder or a link there (a dangling one
// too) is left as it was, and is no failure. The cause when the file could
// not be made.
std::optional<SystemError> CreateEmptyFileIfNone(const std::string& path);

// The lock file that ReplaceFile's saves of `path` (the file itself, not a
// link to it) take turns on: ".<name>.lock" beside it, a hidden file on both
// systems (a dot name, and on Windows the hidden attribute too), so that it
// does not stand beside the message in a folder's listing. It stays empty.
std::string ReplacementLockPath(const std::string& path);

// ReplaceFile's temporary files for a file named `name` (a name, not a path)
// are named "<name>.tmp-XXXXXX", six letters or digits that `salt` picks;
// nothing else has such a name, and no reader takes one for the file.
std::string ReplacementName(std::string_view name, std::uint64_t salt);
bool IsReplacementName(std::string_view name, std::string_view candidate);

}  // namespace korvane
