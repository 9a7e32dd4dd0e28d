// What the board finds at a path it was told to write: its pictures and its
// dump go only to regular files, whatever else is there is left alone.
#pragma once

#include <string>

namespace korvane {

// "PATH is a folder, not a regular file", and the like for a FIFO, a device
// or a socket, with `mode` the st_mode that stat found at PATH.
std::string NotARegularFile(const std::string& path, unsigned mode);

}  // namespace korvane
