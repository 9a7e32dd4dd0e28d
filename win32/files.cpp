#include "platform/files.h"

#include <windows.h>
// windows.h makes ReplaceFile a name for its own ReplaceFileW or ReplaceFileA.
#undef ReplaceFile

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// Whether a regular file stands at `path` (have_old), nothing, or something
// that is refused.
std::optional<SystemError> Inspect(const std::string& path, bool& have_old) {
  have_old = false;
  HANDLE old = OpenToInspect(win32::Wide(path));
  if (old == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return win32::WindowsError(error, path);
  }
  const bool regular = IsRegularFile(old);
  ::CloseHandle(old);
  if (!regular) return NotRegular(path);
  have_old = true;
  return std::nullopt;
}

// The lock on a file's lock file, held while it lives.
class SaveLock {
 public:
  SaveLock() = default;
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    // Closing alone lets the lock go only when the system gets round to it.
    if (locked_) ::UnlockFileEx(handle_, 0, 1, 0, &range_);
    ::CloseHandle(handle_);
  }

  std::optional<SystemError> Take(const std::string& lock_path) {
    const std::wstring wide = win32::Wide(lock_path);
    // Whatever else stands at the lock file's name (a link, a folder) makes
    // the save fail rather than lock elsewhere.
    if (IsFolderOrLink(wide)) return NotRegular(lock_path);
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    handle_ = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      handle_ = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle_ == INVALID_HANDLE_VALUE) return win32::WindowsError(::GetLastError(), lock_path);
    if (!IsRegularFile(handle_)) return NotRegular(lock_path);
    // Polled, so that a save held up elsewhere can never hang the console.
    const auto deadline = std::chrono::steady_clock::now() + REPLACE_LOCK_WAIT;
    while (!::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &range_)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
        return win32::WindowsError(error, lock_path);
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return win32::Refusal(ErrorKind::kBusy, "another save of this file did not end", lock_path);
      }
      ::Sleep(1);
    }
    locked_ = true;
    return std::nullopt;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  OVERLAPPED range_{};  // byte 0 of the lock file
  bool locked_ = false;
};

// Paths at the seam are UTF-8 with either slash.
std::size_t NameStart(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// Only saves holding the lock make temporary files, so with the lock held
// every one there is a killed save's.
void RemoveStaleReplacements(const std::string& path) {
  const std::string folder = path.substr(0, NameStart(path));
  const std::string name = path.substr(NameStart(path));
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(win32::Wide(path + ".tmp-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string entry = win32::Utf8(found.cFileName);
    if (IsReplacementName(name, entry)) ::DeleteFileW(win32::Wide(folder + entry).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// Creates a temporary file of this save's own beside `path`, named in
// `temporary`. CREATE_NEW: never a file or a link that was there.
HANDLE CreateReplacement(const std::string& path, std::string& temporary) {
  static std::atomic<std::uint64_t> count{0};
  const std::string folder = path.substr(0, NameStart(path));
  const std::string name = path.substr(NameStart(path));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t salt = static_cast<std::uint64_t>(::GetTickCount64()) ^
                               static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40 ^
                               count++ << 20;
    temporary = folder + ReplacementName(name, salt);
    HANDLE handle = ::CreateFileW(win32::Wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return handle;
  }
  return INVALID_HANDLE_VALUE;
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

std::optional<SystemError> ReplaceFile(const std::string& link_or_path, std::string_view bytes) {
  const std::string path = LinkTarget(link_or_path);
  const std::wstring wide = win32::Wide(path);
  bool have_old = false;
  if (auto refused = Inspect(path, have_old)) return refused;
  SaveLock lock;
  if (auto busy = lock.Take(ReplacementLockPath(path))) return busy;
  // The save before this one may have made the file.
  if (auto refused = Inspect(path, have_old)) return refused;
  RemoveStaleReplacements(path);

  std::string temporary;
  HANDLE handle = CreateReplacement(path, temporary);
  if (handle == INVALID_HANDLE_VALUE) return win32::WindowsError(::GetLastError(), temporary);
  const std::wstring wide_temporary = win32::Wide(temporary);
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
