#include "board/file_kind.h"

#include <sys/stat.h>

namespace korvane {

namespace {

const char* KindOf(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

}  // namespace

SystemError NotARegularFile(const std::string& path, unsigned mode) {
  return Refusal(ErrorKind::kNotRegularFile, std::string(KindOf(mode)) + ", not a regular file",
                 path);
}

}  // namespace korvane
