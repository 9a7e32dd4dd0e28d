#include "control_text.h"

#include "win32/wide_text.h"

using korvane::win32::Utf8;
using korvane::win32::Wide;

std::wstring ControlText(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string FromEditControl(std::wstring_view text) {
  std::wstring plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    plain += text[i];
  }
  return Utf8(plain);
}

std::wstring ToEditControl(std::string_view utf8) {
  const std::wstring plain = Wide(utf8);
  std::wstring text;
  text.reserve(plain.size() + plain.size() / 8);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == L'\n' && (i == 0 || plain[i - 1] != L'\r')) text += L'\r';
    text += plain[i];
  }
  return text;
}
