// Whether two of the board's paths (its link, picture and dump) lead to one
// file, so that it can refuse them before it writes either.
#pragma once

#include <string>

namespace korvane {

// True when `a` and `b` name the same file: the same place once relative
// names, "." and "..", and symbolic links (also one to a file not made yet)
// are resolved, or two names of one existing file (a hard link).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace korvane
