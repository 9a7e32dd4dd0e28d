// The steps ReplaceFile (platform/replace_file.cpp) takes, each filled in by
// posix/ and by win32/. Internal to the seam: nothing above it includes this.
//
// Principles of operation. The algorithm (what is refused, which lock is
// taken and how long it is waited for, the temporary's name, the order of
// write, flush and replace, what is removed on failure) is written once, over
// these steps; a step does one thing to the system and says how it went. A
// step never decides a rule of ReplaceFile: where the systems differ only in
// how a thing is done (a rename keeping the permissions, ReplaceFileW keeping
// the attributes), the step hides that difference and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace korvane::replace_steps {

// An open file of the system's: a descriptor, or a HANDLE as a number.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// The characters that end a folder's part of a path: '/' on POSIX, also '\\'
// on Windows.
std::string_view FolderSeparators();

// The file a symbolic link at `path` leads to, as a path; `path` itself when
// it is no link or cannot be resolved.
std::string FileItLeadsTo(const std::string& path);

// `path` as a full path, for the operator; `path` itself when it cannot be made one.
std::string FullPath(const std::string& path);

// What stands at a path: nothing, or a regular file.
struct Standing {
  bool exists = false;
  bool read_only = false;    // its owner may not write it (FILE_ATTRIBUTE_READONLY)
  unsigned permissions = 0;  // the bits a replacement keeps, where the system has them
};
// What stands at `path`; a refusal of anything but a regular file, and the
// system's error when it cannot tell. A missing file or folder is nothing.
std::optional<SystemError> LookAt(const std::string& path, Standing& found);

// Opens the lock file at `lock_path`, which must be a regular file or
// nothing: `create` makes it when missing (with `like`'s permissions, so that
// whoever may save the file may lock it) and opens it to read and write;
// without `create` it is opened to read only. Whatever else stands there (a
// link, a FIFO, a folder) is refused without waiting on it.
NativeFile OpenLock(const std::string& lock_path, bool create, const Standing& like,
                    std::optional<SystemError>& error);
// Takes the lock without waiting: true when taken, false when another save
// holds it (or an error).
bool TryLock(NativeFile lock, const std::string& lock_path, std::optional<SystemError>& error);
// Lets the lock go at once; the file stays open until Close.
void Unlock(NativeFile lock);

// A number that differs between the programs saving at once.
std::uint64_t ProcessNumber();
// Creates a new file at `path` to write; never one that was there (nor a
// link), which sets `exists` instead.
NativeFile CreateNew(const std::string& path, bool& exists, std::optional<SystemError>& error);
std::optional<SystemError> WriteAll(NativeFile file, std::string_view bytes,
                                    const std::string& path);
// Gives the new file the permissions of the one it replaces, where a rename
// would lose them.
std::optional<SystemError> KeepPermissions(NativeFile file, const Standing& old,
                                           const std::string& path);
// On the disk, not just in the system's cache.
std::optional<SystemError> Flush(NativeFile file, const std::string& path);
std::optional<SystemError> Close(NativeFile file, const std::string& path);
// Puts the file at `temporary` in the place of `path`, in one step, over the
// old file when `replacing` (whose attributes and rights the system keeps).
std::optional<SystemError> PutInPlace(const std::string& temporary, const std::string& path,
                                      bool replacing);
void Remove(const std::string& path);

// The names in the folder `folder` (a path's folder part, with its
// separator; empty for the current folder).
std::vector<std::string> NamesIn(const std::string& folder);

// The system's own error for a file its owner may not write.
SystemError AccessDenied(const std::string& path);
// Ours for anything but a regular file where one should be (shared by
// ReadFileStart, which is no step but refuses the same).
SystemError NotRegular(const std::string& path);

}  // namespace korvane::replace_steps
