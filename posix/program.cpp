/*
 * Finds the folder of the running executable through /proc/self/exe.
 */
#include "platform/program.h"

#include <unistd.h>

namespace korvane {

std::string ProgramFolder() {
  char path[4096];
  // readlink writes no terminating zero and cuts longer paths short; on failure the result is
  // empty.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string file(path, static_cast<std::size_t>(n));
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace korvane
