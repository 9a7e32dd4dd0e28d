#include "platform/files.h"

#include <windows.h>
// windows.h makes ReplaceFile a name for its own ReplaceFileW or ReplaceFileA.
#undef ReplaceFile

#include <algorithm>
#include <utility>

#include "win32/wide_text.h"
#include "windows_error.h"

namespace korvane {

namespace {

SystemError NotRegular(const std::string& path) {
  return win32::Refusal(ErrorKind::kNotRegularFile, "not a regular file", path);
}

bool IsFolderOrLink(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// A file on a disk, not a folder and not a device such as NUL or CON (which
// would wait for a person at the console).
bool IsRegularFile(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Enough to learn what stands at `path`, a folder included, without reading it.
HANDLE OpenToInspect(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A link (to a file shared by several consoles) stays one: the file it
// leads to is replaced, beside itself.
std::string LinkTarget(const std::string& path) {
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

bool WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD put = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &put, nullptr)) return false;
    if (put == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes.remove_prefix(put);
  }
  return true;
}

}  // namespace

FileStart ReadFileStart(const std::string& path, std::size_t limit) {
  FileStart result;
  const std::wstring wide = win32::Wide(path);
  if (const DWORD attributes = ::GetFileAttributesW(wide.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.error = NotRegular(path);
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
  if (!IsRegularFile(handle)) return fail(FileReadStatus::kNotFound, NotRegular(path));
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

std::string ReplacementPath(const std::string& path) { return path + ".tmp"; }

std::optional<SystemError> ReplaceFile(const std::string& link_or_path, std::string_view bytes) {
  const std::string path = LinkTarget(link_or_path);
  const std::wstring wide = win32::Wide(path);
  bool have_old = false;
  if (HANDLE old = OpenToInspect(wide); old != INVALID_HANDLE_VALUE) {
    const bool regular = IsRegularFile(old);
    ::CloseHandle(old);
    if (!regular) return NotRegular(path);
    have_old = true;
  } else if (const DWORD error = ::GetLastError();
             error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    return win32::WindowsError(error, path);
  }

  const std::string temporary = ReplacementPath(path);
  const std::wstring wide_temporary = win32::Wide(temporary);
  // Whatever else stands at the temporary name (a link, a folder, a device)
  // makes the replacement fail rather than write elsewhere or wait.
  if (IsFolderOrLink(wide_temporary)) return NotRegular(temporary);
  HANDLE handle = ::CreateFileW(wide_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win32::WindowsError(::GetLastError(), temporary);
  if (!IsRegularFile(handle)) {
    ::CloseHandle(handle);
    return NotRegular(temporary);
  }
  const bool written = WriteAll(handle, bytes) && ::FlushFileBuffers(handle);
  const DWORD write_error = ::GetLastError();
  const bool closed = ::CloseHandle(handle);
  if (!written || !closed) {
    const SystemError cause =
        win32::WindowsError(written ? ::GetLastError() : write_error, temporary);
    ::DeleteFileW(wide_temporary.c_str());
    return cause;
  }
  constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (have_old) {
    // ReplaceFileW, not a rename: the old file's attributes and access
    // rights stay on the new one.
    if (!::ReplaceFileW(wide.c_str(), wide_temporary.c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      const DWORD error = ::GetLastError();
      // The old file was moved aside but the new one not put in its place:
      // a rename still can, and the saved message is not lost.
      if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
          ::MoveFileExW(wide_temporary.c_str(), wide.c_str(), kMoveFlags)) {
        return std::nullopt;
      }
      ::DeleteFileW(wide_temporary.c_str());
      return win32::WindowsError(error, path);
    }
  } else if (!::MoveFileExW(wide_temporary.c_str(), wide.c_str(), kMoveFlags)) {
    const SystemError cause = win32::WindowsError(::GetLastError(), path);
    ::DeleteFileW(wide_temporary.c_str());
    return cause;
  }
  return std::nullopt;
}

}  // namespace korvane
