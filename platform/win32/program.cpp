#include "platform/program.h"

#include <windows.h>

#include "win32/wide_text.h"

namespace korvane {

namespace {

std::wstring ProgramFile() {
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    if (length == 0) return {};
    if (length < file.size()) {
      file.resize(length);
      break;
    }
    // Cut short: the path is longer than MAX_PATH.
    if (file.size() >= 32768) return {};
    file.resize(file.size() * 2);
  }
  return win32::WithoutLongPathPrefix(file);
}

}  // namespace

std::string ProgramFolder() {
  const std::wstring file = ProgramFile();
  const auto separator = file.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  // Backslashes as the system gave them; what is appended with forward
  // slashes opens all the same.
  return win32::Utf8(file.substr(0, separator));
}

std::string ProgramTitle() {
  const std::wstring file = ProgramFile();
  std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name.empty() ? "korvane" : win32::Utf8(name);
}

}  // namespace korvane
