// The running program's own file: what is installed beside it, and its name.
#pragma once

#include <string>

namespace korvane {

// The folder holding the running program's file, without a trailing
// separator; empty when the system cannot tell.
std::string ProgramFolder();

// The running program's file name without its extension, the title of its
// message boxes: renaming the program renames them. "korvane" when the
// system cannot tell.
std::string ProgramTitle();

}  // namespace korvane
