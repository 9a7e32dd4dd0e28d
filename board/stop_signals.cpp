/*
 * Turns SIGINT, SIGTERM and SIGHUP into a flag. HoldStopSignals blocks them and installs the
 * handler. WaitForLine unblocks them only inside ppoll, so a stop signal sent outside the wait
 * stays pending. The next ppoll then returns at once with EINTR, and the flag is already set when
 * the caller checks it.
 */
#include "board/stop_signals.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

namespace korvane {

namespace {

volatile sig_atomic_t g_stop_requested = 0;
void OnStopSignal(int) { g_stop_requested = 1; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The mask while waiting: the one from before the stop signals were held.
sigset_t g_wait_mask;
bool g_held = false;

}  // namespace

void HoldStopSignals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int s : kStopSignals) sigaddset(&stop_signals, s);
  ::sigprocmask(SIG_BLOCK, &stop_signals, &g_wait_mask);
  g_held = true;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  for (int s : kStopSignals) ::sigaction(s, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stop_requested != 0; }

LineWait WaitForLine(int fd, std::chrono::nanoseconds timeout) {
  const long long ns = std::max<long long>(0, timeout.count());
  const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd p{fd, POLLIN, 0};
  // A negative fd polls nothing and just sleeps for the timeout. Before HoldStopSignals, the mask
  // is left as it is.
  const int ready = ::ppoll(&p, fd >= 0 ? 1 : 0, &wait, g_held ? &g_wait_mask : nullptr);
  if (ready < 0) return errno == EINTR ? LineWait::kNothing : LineWait::kFailed;
  if (ready > 0 && (p.revents & POLLIN) != 0) return LineWait::kBytes;
  if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) return LineWait::kHungUp;
  return LineWait::kNothing;
}

}  // namespace korvane
