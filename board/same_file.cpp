#include "board/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace korvane {

namespace {

// Where writing to `path` lands. A link to nothing is followed too: writing
// through it makes the file it names.
std::filesystem::path WhereWritten(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path at = fs::absolute(path, error);
  for (int links = 0; links < 40 && !error; ++links) {
    fs::path resolved = fs::weakly_canonical(at, error);
    if (error) break;
    // Not there at all is no error here: that is where the file is made.
    std::error_code missing;
    if (!fs::is_symlink(fs::symlink_status(resolved, missing))) return resolved;
    const fs::path target = fs::read_symlink(resolved, error);
    at = (resolved.parent_path() / target).lexically_normal();
  }
  return at.lexically_normal();
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (WhereWritten(a) == WhereWritten(b)) return true;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace korvane
