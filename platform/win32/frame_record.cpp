// The frame record's steps on Windows: a folder in the user's own temporary
// folder, the boot told by when the tick count started, and files whose
// reparse points (links, junctions) are opened as themselves, never followed.
#include "platform/frame_record.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "frame_record_steps.h"
#include "win32/wide_text.h"
#include "windows_error.h"

namespace korvane {

std::chrono::milliseconds BootClockNow() {
  return std::chrono::milliseconds(static_cast<long long>(::GetTickCount64()));
}

namespace frame_record_steps {

namespace {

bool PlainFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

std::optional<std::string> Folder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  // The user's temporary folder is in the user's profile, which only the
  // user (and the administrators) may write in.
  const std::wstring folder = std::wstring(temp, length) + L"korvane-frames";
  if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::nullopt;
  }
  if (!PlainFolder(folder)) return std::nullopt;
  return win32::Utf8(folder);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

std::string BootId() {
  // When the tick count was 0, by the wall clock, in steps of ten seconds: the
  // same all through one boot unless the clock is set, and then the records
  // of before are not believed, which only holds a quiet once.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const ULONGLONG wall = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const ULONGLONG since_boot = ::GetTickCount64() * 10000ULL;
  return std::to_string((wall - since_boot) / 100000000ULL);
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
  HANDLE file =
      ::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> text;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.nFileSizeHigh == 0 && info.nFileSizeLow <= limit) {
    std::string bytes(info.nFileSizeLow, '\0');
    DWORD got = 0;
    if (bytes.empty() ||
        (::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
         got == bytes.size())) {
      text = std::move(bytes);
    }
  }
  ::CloseHandle(file);
  return text;
}

std::optional<SystemError> ReplaceSmallFile(const std::string& folder, const std::string& name,
                                            const std::string& bytes) {
  static std::atomic<unsigned> count{0};
  const std::wstring temp =
      win32::Wide(Join(folder, "." + name + "." + std::to_string(::GetCurrentProcessId()) + "." +
                                   std::to_string(count++)));
  const std::wstring target = win32::Wide(Join(folder, name));
  HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return win32::WindowsError(::GetLastError(), Join(folder, name));
  DWORD written = 0;
  DWORD error = NO_ERROR;
  if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    error = ::GetLastError();
  } else if (written != bytes.size()) {
    error = ERROR_WRITE_FAULT;
  }
  if (!::CloseHandle(file) && error == NO_ERROR) error = ::GetLastError();
  // Replaces a reparse point at the name itself, not what it leads to.
  if (error == NO_ERROR &&
      !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = ::GetLastError();
  }
  if (error != NO_ERROR) {
    ::DeleteFileW(temp.c_str());
    return win32::WindowsError(error, Join(folder, name));
  }
  return std::nullopt;
}

}  // namespace frame_record_steps

}  // namespace korvane
