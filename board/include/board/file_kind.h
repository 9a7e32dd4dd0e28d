// What the board finds at a path it was told to write: its pictures and its
// dump go only to regular files, whatever else is there is left alone.
//
// The board's files are POSIX calls of its own (the seam reads and replaces
// files whole, the board writes as bytes come), but what goes wrong with them
// comes back as the seam's SystemError, built by platform/system_error.h, and
// korvane-board words it.
#pragma once

#include <string>

#include "platform/system_error.h"

namespace korvane {

// The refusal of what stat found at PATH (`mode` its st_mode): kind
// kNotRegularFile, its text "a folder, not a regular file", and the like for a
// FIFO, a device or a socket.
SystemError NotARegularFile(const std::string& path, unsigned mode);

}  // namespace korvane
