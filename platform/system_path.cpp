#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace korvane {

namespace {

// The seam's paths are UTF-8 on both systems; a plain std::string would be
// read in the ANSI code page on Windows.
std::filesystem::path FromUtf8(const std::string& path) {
  return {std::u8string(path.begin(), path.end())};
}

std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path Tidied(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(FromUtf8(path), error);
  if (error) full = FromUtf8(path);
  full = full.lexically_normal();
  full.make_preferred();
  // "folder/." tidies to "folder/": the folder, as the operator knows it.
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  return full;
}

}  // namespace

std::string SystemPath(const std::string& path) { return ToUtf8(Tidied(path)); }

std::string SystemFolderOf(const std::string& path) {
  const std::filesystem::path full = Tidied(path);
  return ToUtf8(full.has_relative_path() ? full.parent_path() : full);
}

}  // namespace korvane
