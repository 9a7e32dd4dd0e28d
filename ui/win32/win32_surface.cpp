/*
 * Implements the console's operator surface over Win32: edit-box text is converted between UTF-8
 * with LF and UTF-16 with CR LF, message boxes carry the program title, and Send progress is
 * passed to handlers the window sets. Before Attach, edit-box reads return empty text, writes and
 * EndModal do nothing, and message boxes have no owner. While no handler is set, the progress
 * calls do nothing.
 */
#include "win32_surface.h"

#include "platform/program.h"
#include "resource.h"
#include "win32/wide_text.h"

using korvane::win32::Utf8;
using korvane::win32::Wide;

std::wstring ControlText(HWND control) {
  // One extra character for GetWindowTextW's terminator; the string is then cut to the count
  // actually copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Drops each CR that comes straight before an LF and keeps a lone CR, so "a\r\nb\r" becomes
// "a\nb\r".
std::string FromEditControl(std::wstring_view text) {
  std::wstring plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    plain += text[i];
  }
  return Utf8(plain);
}

// A CR is added only before an LF that lacks one, so text already in CR LF is not doubled:
// "a\nb\r\nc" becomes "a\r\nb\r\nc".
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

void Win32OperatorSurface::SetSendHandlers(std::function<void(bool)> sending,
                                           ProgressHandler progress) {
  m_sending = std::move(sending);
  m_progress = std::move(progress);
}

std::string Win32OperatorSurface::ReadEditText() {
  if (m_hDialog == nullptr) return {};
  const HWND edit = ::GetDlgItem(m_hDialog, IDC_TEXT);
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  return FromEditControl(text);
}

void Win32OperatorSurface::ReplaceEditText(const std::string& text) {
  if (m_hDialog == nullptr) return;
  const HWND edit = ::GetDlgItem(m_hDialog, IDC_TEXT);
  ::SetWindowTextW(edit, ToEditControl(text).c_str());
  // A multi-line edit box tells nobody of a text set from outside: the
  // window is told as of the operator's typing, so the preview follows.
  ::SendMessageW(m_hDialog, WM_COMMAND, MAKEWPARAM(IDC_TEXT, EN_CHANGE),
                 reinterpret_cast<LPARAM>(edit));
}

// Returns MessageBoxW's button code, which AskYesNo compares with IDYES.
int Win32OperatorSurface::ShowBox(HWND owner, const std::string& text, UINT type) {
  return ::MessageBoxW(owner, Wide(text).c_str(), ApplicationTitle().c_str(), type);
}

void Win32OperatorSurface::ShowAppMessage(const std::string& text) {
  ShowBox(m_hDialog, text, MB_OK | MB_ICONEXCLAMATION);
}

void Win32OperatorSurface::ShowConsoleMessage(const std::string& text) {
  ShowBox(m_hDialog, text, MB_OK);
}

bool Win32OperatorSurface::AskYesNo(const std::string& question) {
  return ShowBox(m_hDialog, question, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void Win32OperatorSurface::EndModal(korvane::ModalResult result) {
  if (m_hDialog != nullptr) ::EndDialog(m_hDialog, static_cast<INT_PTR>(result));
}

void Win32OperatorSurface::BeginSendProgress(std::size_t total) {
  // Progress is reset to zero of total before the window is told that sending has begun.
  if (m_progress) m_progress(0, total, std::string());
  if (m_sending) m_sending(true);
}

void Win32OperatorSurface::ShowSendProgress(std::size_t on_line, std::size_t total,
                                            const std::string& text) {
  if (m_progress) m_progress(on_line, total, text);
}

void Win32OperatorSurface::EndSendProgress() {
  if (m_sending) m_sending(false);
}

std::wstring Win32OperatorSurface::ApplicationTitle() { return Wide(korvane::ProgramTitle()); }
