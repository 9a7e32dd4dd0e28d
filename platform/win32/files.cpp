// Files on Windows: ReadFileStart, and the steps of ReplaceFile
// (platform/replace_file.cpp): HANDLEs, LockFileEx on the lock file, and
// ReplaceFileW, which keeps the old file's attributes and access rights.
#include "platform/files.h"

#include <windows.h>
// windows.h makes ReplaceFile a name for its own ReplaceFileW or ReplaceFileA.
#undef ReplaceFile

#include <algorithm>
#include <string>
#include <utility>

#include "replace_file_steps.h"
#include "win32/wide_text.h"
#include "windows_error.h"

namespace korvane::replace_steps {

namespace {

HANDLE Handle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
NativeFile Native(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<NativeFile>(handle);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsFolderOrLink(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// A file on a disk, not a folder and not a device such as NUL or CON (which
// would wait for a person at the console).
bool IsRegularFile(HANDLE handle, DWORD* attributes = nullptr) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return true;
}

// Enough to learn what stands at `path`, a folder included, without reading it.
HANDLE OpenToInspect(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// ReplaceFileW takes full paths: under wine a bare relative name fails with
// ERROR_DIRECTORY ("The directory name is invalid").
std::wstring FullWidePath(const std::string& path) {
  std::wstring wide = win32::Wide(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  return full;
}

}  // namespace

std::string_view FolderSeparators() { return "/\\"; }

std::string FileItLeadsTo(const std::string& path) {
  const std::wstring wide = win32::Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  HANDLE handle = OpenToInspect(wide);
  if (handle == INVALID_HANDLE_VALUE) return path;
  std::wstring target(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, target.data(),
                                             static_cast<DWORD>(target.size()), VOLUME_NAME_DOS);
  if (length >= target.size()) {
    target.resize(length);
    length = ::GetFinalPathNameByHandleW(handle, target.data(), static_cast<DWORD>(target.size()),
                                         VOLUME_NAME_DOS);
  }
  ::CloseHandle(handle);
  if (length == 0 || length >= target.size()) return path;
  target.resize(length);
  return win32::Utf8(win32::WithoutLongPathPrefix(target));
}

std::string FullPath(const std::string& path) { return win32::Utf8(FullWidePath(path)); }

std::optional<SystemError> LookAt(const std::string& path, Standing& found) {
  found = {};
  HANDLE old = OpenToInspect(win32::Wide(path));
  if (old == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return win32::WindowsError(error, path);
  }
  DWORD attributes = 0;
  const bool regular = IsRegularFile(old, &attributes);
  ::CloseHandle(old);
  if (!regular) return NotRegular(path);
  found.exists = true;
  found.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return std::nullopt;
}

NativeFile OpenLock(const std::string& lock_path, bool create, const Standing&,
                    std::optional<SystemError>& error) {
  const std::wstring wide = win32::Wide(lock_path);
  // Whatever else stands at the lock file's name (a link, a folder) makes
  // the save fail rather than lock elsewhere.
  if (IsFolderOrLink(wide)) {
    error = NotRegular(lock_path);
    return kNoFile;
  }
  HANDLE handle =
      ::CreateFileW(wide.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, kShareAll,
                    nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = win32::WindowsError(::GetLastError(), lock_path);
    return kNoFile;
  }
  if (!IsRegularFile(handle)) {
    ::CloseHandle(handle);
    error = NotRegular(lock_path);
    return kNoFile;
  }
  return Native(handle);
}

bool TryLock(NativeFile lock, const std::string& lock_path, std::optional<SystemError>& error) {
  OVERLAPPED range{};  // byte 0 of the lock file
  if (::LockFileEx(Handle(lock), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &range)) {
    return true;
  }
  const DWORD failure = ::GetLastError();
  if (failure != ERROR_LOCK_VIOLATION && failure != ERROR_IO_PENDING) {
    error = win32::WindowsError(failure, lock_path);
  }
  return false;
}

// Closing alone lets the lock go only when the system gets round to it.
void Unlock(NativeFile lock) {
  OVERLAPPED range{};  // byte 0 of the lock file
  ::UnlockFileEx(Handle(lock), 0, 1, 0, &range);
}

std::uint64_t ProcessNumber() { return ::GetCurrentProcessId(); }

NativeFile CreateNew(const std::string& path, bool& exists, std::optional<SystemError>& error) {
  HANDLE handle = ::CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return Native(handle);
  const DWORD failure = ::GetLastError();
  exists = failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS;
  error = win32::WindowsError(failure, path);
  return kNoFile;
}

std::optional<SystemError> WriteAll(NativeFile file, std::string_view bytes,
                                    const std::string& path) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD put = 0;
    if (!::WriteFile(Handle(file), bytes.data(), chunk, &put, nullptr)) {
      return win32::WindowsError(::GetLastError(), path);
    }
    if (put == 0) return win32::WindowsError(ERROR_DISK_FULL, path);
    bytes.remove_prefix(put);
  }
  return std::nullopt;
}

// ReplaceFileW keeps them itself.
std::optional<SystemError> KeepPermissions(NativeFile, const Standing&, const std::string&) {
  return std::nullopt;
}

std::optional<SystemError> Flush(NativeFile file, const std::string& path) {
  if (!::FlushFileBuffers(Handle(file))) return win32::WindowsError(::GetLastError(), path);
  return std::nullopt;
}

std::optional<SystemError> Close(NativeFile file, const std::string& path) {
  if (!::CloseHandle(Handle(file))) return win32::WindowsError(::GetLastError(), path);
  return std::nullopt;
}

std::optional<SystemError> PutInPlace(const std::string& temporary, const std::string& path,
                                      bool replacing) {
  const std::wstring wide = FullWidePath(path);
  const std::wstring wide_temporary = FullWidePath(temporary);
  constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (!replacing) {
    if (::MoveFileExW(wide_temporary.c_str(), wide.c_str(), kMoveFlags)) return std::nullopt;
    return win32::WindowsError(::GetLastError(), path);
  }
  // ReplaceFileW, not a rename: the old file's attributes and access rights
  // stay on the new one.
  if (::ReplaceFileW(wide.c_str(), wide_temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
    return std::nullopt;
  }
  const DWORD error = ::GetLastError();
  // The old file was moved aside but the new one not put in its place: a
  // rename still can, and the saved message is not lost.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
      ::MoveFileExW(wide_temporary.c_str(), wide.c_str(), kMoveFlags)) {
    return std::nullopt;
  }
  return win32::WindowsError(error, path);
}

void Remove(const std::string& path) { ::DeleteFileW(win32::Wide(path).c_str()); }

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(win32::Wide(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(win32::Utf8(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

SystemError AccessDenied(const std::string& path) {
  return win32::WindowsError(ERROR_ACCESS_DENIED, path);
}

}  // namespace korvane::replace_steps

namespace korvane {

FileStart ReadFileStart(const std::string& path, std::size_t limit) {
  FileStart result;
  const std::wstring wide = win32::Wide(path);
  if (const DWORD attributes = ::GetFileAttributesW(wide.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.error = replace_steps::NotRegular(path);
    return result;
  }
  // Shared every way, so that reading the message never stands in the way of
  // another console saving it.
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    result.error = win32::WindowsError(::GetLastError(), path);
    return result;
  }
  const auto fail = [&](FileReadStatus status, SystemError error) {
    ::CloseHandle(handle);
    result.status = status;
    result.error = std::move(error);
    return result;
  };
  if (!replace_steps::IsRegularFile(handle))
    return fail(FileReadStatus::kNotFound, replace_steps::NotRegular(path));
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size)) {
    return fail(FileReadStatus::kReadError, win32::WindowsError(::GetLastError(), path));
  }
  result.bytes.resize(std::min(static_cast<std::size_t>(size.QuadPart), limit));
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const auto want =
        static_cast<DWORD>(std::min<std::size_t>(result.bytes.size() - done, 1u << 20));
    DWORD got = 0;
    if (!::ReadFile(handle, result.bytes.data() + done, want, &got, nullptr)) {
      result.bytes.clear();
      return fail(FileReadStatus::kReadError, win32::WindowsError(::GetLastError(), path));
    }
    if (got == 0) break;  // the file shrank since its size was taken: take what it holds now
    done += got;
  }
  ::CloseHandle(handle);
  result.bytes.resize(done);
  result.status = FileReadStatus::kRead;
  return result;
}

}  // namespace korvane
