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
  if (FILE* out = ::_wfopen(g_path.c_str(), L"w")) {
    std::fprintf(out, "%lld %llu %lld %llu\n", UnixMicroseconds(now),
                 static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024),
                 UnixMicroseconds(created),
                 static_cast<unsigned long long>((ticks(kernel) + ticks(user)) / 10));
    std::fclose(out);
  }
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
  if (path == nullptr || *path == 0) return;
  g_path = path;
  g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, OnMessageTaken, nullptr, ::GetCurrentThreadId());
}

}  // namespace korvane
