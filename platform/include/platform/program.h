// The running program's own file, for what is installed beside it.
#pragma once

#include <string>

namespace korvane {

// The folder holding the running program's file, without a trailing
// separator; empty when the system cannot tell.
std::string ProgramFolder();

}  // namespace korvane
