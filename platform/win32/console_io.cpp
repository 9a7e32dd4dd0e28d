#include "platform/console_io.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "win32/wide_text.h"

// The C runtime's own parse of the wide command line, which it makes for a
// wide main: the same words as Shell32's CommandLineToArgvW, without loading
// Shell32 and the DLLs it brings (shlwapi, shcore) as every program starts.
struct CrtStartupInfo {
  int new_mode;
};
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                                      int expand_wildcards, CrtStartupInfo* startup);

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace korvane {

namespace {

std::atomic<int> g_stop_status{0};
UINT g_output_code_page = 0;

// The system ends the program when the handler of a close returns: until
// then the program has time to stop its frame and cut the line, which takes
// a few of the writer's waits. The system allows 5 seconds.
constexpr DWORD kCloseGraceMs = 2000;

// Called on a thread of its own, not as a signal.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (g_stop_status.exchange(130) != 0) ::TerminateProcess(::GetCurrentProcess(), 130);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // As SIGTERM on Linux: the program was asked to end.
      int none = 0;
      g_stop_status.compare_exchange_strong(none, 143);
      ::Sleep(kCloseGraceMs);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void RestoreOutputCodePage() { ::SetConsoleOutputCP(g_output_code_page); }

void UseEscapeSequences(DWORD standard_handle) {
  HANDLE handle = ::GetStdHandle(standard_handle);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

}  // namespace

// A missing standard handle stays missing: what the program opens never
// becomes one, and a write to it fails.
void KeepStandardStreamsOpen() {}

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
  int count = __argc;
  wchar_t** wide = __wargv;
  if (wide == nullptr) {
    wchar_t** environment = nullptr;
    CrtStartupInfo startup{0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0) wide = nullptr;
  }
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(win32::Utf8(wide[i]));
  return args;
}

void UseUtf8Console() {
  // The console's code page outlives the program: it is put back at the end.
  if (const UINT code_page = ::GetConsoleOutputCP(); code_page != 0 && code_page != CP_UTF8) {
    g_output_code_page = code_page;
    ::SetConsoleOutputCP(CP_UTF8);
    std::atexit(RestoreOutputCodePage);
  }
  // The progress line is rewritten in place with "\r" and "\033[K".
  UseEscapeSequences(STD_OUTPUT_HANDLE);
  UseEscapeSequences(STD_ERROR_HANDLE);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void CatchStopSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int StopSignalStatus() { return g_stop_status.load(); }

}  // namespace korvane
