// What a command-line program needs of the terminal it runs in.
#pragma once

namespace korvane {

// Whether standard error goes to a terminal that a person watches.
bool StandardErrorIsTerminal();

// From now on Ctrl+C (SIGINT) and SIGTERM are caught instead of ending the
// program: the first is recorded for StopSignalStatus, so the program can
// stop what it does and end cleanly; a second Ctrl+C ends it at once.
void CatchStopSignals();
// 0 while no stop signal came; else the status a program stopped by it ends
// with (130 for Ctrl+C, 143 for SIGTERM).
int StopSignalStatus();

}  // namespace korvane
