/*
 * Reads the /proc/self/exe link to find the running program's own file, and derives from it the
 * folder it sits in and a title.
 */
#include "platform/program.h"

#include <unistd.h>

namespace korvane {

namespace {

std::string ProgramFile() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n <= 0 ? std::string() : std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

std::string ProgramFolder() {
  const std::string file = ProgramFile();
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string ProgramTitle() {
  const std::string file = ProgramFile();
  // With no slash, npos + 1 wraps to 0 and the whole name is kept.
  std::string name = file.substr(file.rfind('/') + 1);
  // dot > 0 keeps a name such as ".bin" whole, and an empty result falls back to "korvane".
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "korvane" : name;
}

}  // namespace korvane
