#include "first_frame.h"

#include <windows.h>
// The process status header needs the types of windows.h first.
#include <psapi.h>

#include <cstdio>
#include <string>

namespace korvane {

namespace {

HHOOK g_hook = nullptr;
std::wstring g_path;

long long UnixMicroseconds(const FILETIME& time) {
  const ULARGE_INTEGER ticks{{time.dwLowDateTime, time.dwHighDateTime}};
  return static_cast<long long>((ticks.QuadPart - 116444736000000000ULL) / 10);
}

void WriteFigures() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto ticks = [](const FILETIME& time) {
    return ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart;
  };
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
  char figures[128];
  const int length = std::snprintf(
      figures, sizeof figures, "%lld %llu %lld %llu\n", UnixMicroseconds(now),
      static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024), UnixMicroseconds(created),
      static_cast<unsigned long long>((ticks(kernel) + ticks(user)) / 10));
  // A new file, never one that was there nor a link planted at its name.
  const HANDLE out = ::CreateFileW(g_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (length > 0) ::WriteFile(out, figures, static_cast<DWORD>(length), &written, nullptr);
  ::CloseHandle(out);
}

// The folder that will hold the figures must be a real folder, no link to
// one elsewhere.
bool InARealFolder(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::wstring folder =
      separator == std::wstring::npos ? L"." : path.substr(0, separator + 1);
  if (separator != std::wstring::npos && separator + 1 == path.size()) return false;
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The first WM_PAINT taken from the queue is a shown window's: the window and
// all its controls are painted now, at once, rather than one by one as the
// queue empties, and that is the first frame.
LRESULT CALLBACK OnMessageTaken(int code, WPARAM removed, LPARAM message) {
  const auto* taken = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removed == PM_REMOVE && taken->message == WM_PAINT) {
    const HWND root = ::GetAncestor(taken->hwnd, GA_ROOT);
    if (root != nullptr && ::IsWindowVisible(root)) {
      ::RedrawWindow(root, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      ::GdiFlush();
      WriteFigures();
      ::ExitProcess(0);
    }
  }
  return ::CallNextHookEx(g_hook, code, removed, message);
}

}  // namespace

void WatchFirstFrame() {
  const wchar_t* path = ::_wgetenv(L"KORVANE_FIRST_FRAME");
  if (path == nullptr || *path == 0 || !InARealFolder(path)) return;
  g_path = path;
  g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, OnMessageTaken, nullptr, ::GetCurrentThreadId());
}

}  // namespace korvane
