// SIGINT, SIGTERM and SIGHUP end the board's run, so that it can remove its
// link before it exits. They are held back all the time except while the
// board waits in WaitForLine, so that none is lost between checking for one
// and starting to wait. One set a process, as the signal mask is.
#pragma once

#include <chrono>

namespace korvane {

// Holds the stop signals back from now on and notes them when they come.
// Also ignores SIGPIPE, so that a closed output cannot kill the board.
void HoldStopSignals();
bool StopRequested();

enum class LineWait {
  kBytes,    // there are bytes to read
  kNothing,  // the time passed, or a stop signal came
  kHungUp,   // the line is gone
  kFailed,   // waiting failed; errno tells why
};

// Waits up to `timeout` for bytes on descriptor `fd`, or for nothing but the
// time when `fd` is negative, letting the stop signals in meanwhile.
LineWait WaitForLine(int fd, std::chrono::nanoseconds timeout);

}  // namespace korvane
