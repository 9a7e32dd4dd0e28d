#include "platform/console_io.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace korvane {

namespace {

volatile sig_atomic_t g_stop_status = 0;

void OnStopSignal(int signal) {
  if (signal == SIGINT && g_stop_status != 0) ::_exit(130);
  // A hangup (the terminal or the session that started the program went
  // away) asks the program to end, as SIGTERM does.
  g_stop_status = 128 + (signal == SIGHUP ? SIGTERM : signal);
}

}  // namespace

// The lowest free descriptor is what open returns, so /dev/null, read-only
// (a write to it fails with EBADF, as to a closed stream), fills each gap.
void KeepStandardStreamsOpen() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int stand_in = ::open("/dev/null", O_RDONLY);
    if (stand_in >= 0 && stand_in != fd) ::close(stand_in);
  }
}

std::vector<std::string> CommandLineUtf8(int argc, char** argv) { return {argv, argv + argc}; }

// A terminal here takes UTF-8 and escape sequences as they are.
void UseUtf8Console() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
  // Under nohup a hangup stays ignored, as the one who started it asked.
  struct sigaction hangup {};
  if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) {
    ::sigaction(SIGHUP, &action, nullptr);
  }
}

int StopSignalStatus() { return g_stop_status; }

}  // namespace korvane
