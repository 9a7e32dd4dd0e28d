// What a command-line program needs of the terminal it runs in.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// The program's arguments in UTF-8, argv[0] first. Windows hands main its
// arguments in the ANSI code page, which cannot hold Chinese; the wide command
// line can.
std::vector<std::string> CommandLineUtf8(int argc, char** argv);

// Run first in main: a standard stream the program was started without
// (closed) gets a stand-in that takes no output, so that no file or port the
// program opens takes its place, and what is written to it fails as it would.
void KeepStandardStreamsOpen();

// Makes a console that standard output and standard error may go to take
// UTF-8 and the terminal's escape sequences, as a Linux terminal does.
void UseUtf8Console();

// Whether standard error goes to a terminal that a person watches.
bool StandardErrorIsTerminal();

// From now on Ctrl+C (SIGINT), SIGTERM and a hangup (SIGHUP, unless it was
// ignored, as under nohup) are caught instead of ending the program: the
// first is recorded for StopSignalStatus, so the program can
// stop what it does and end cleanly; a second Ctrl+C ends it at once.
void CatchStopSignals();
// 0 while no stop signal came; else the status a program stopped by it ends
// with (130 for Ctrl+C, 143 for SIGTERM and SIGHUP).
int StopSignalStatus();

}  // namespace korvane
