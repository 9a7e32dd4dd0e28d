// The operator surface of the Windows console: the dialog's edit box, the
// system's message boxes captioned with the program's name, and the Send's
// progress handed to the window.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "core/operator_surface.h"

class Win32OperatorSurface : public korvane::OperatorSurface {
 public:
  using ProgressHandler =
      std::function<void(std::size_t on_line, std::size_t total, const std::string& text)>;

  // The console's dialog, once it exists: the owner of every box from then
  // on. Before, the start-up's boxes have no owner.
  void Attach(HWND dialog) { m_hDialog = dialog; }
  void SetSendHandlers(std::function<void(bool sending)> sending, ProgressHandler progress);

  std::string ReadEditText() override;
  void ReplaceEditText(const std::string& text) override;
  void ShowAppMessage(const std::string& text) override;
  void ShowConsoleMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void EndModal(korvane::ModalResult result) override;
  void BeginSendProgress(std::size_t total) override;
  void ShowSendProgress(std::size_t on_line, std::size_t total, const std::string& text) override;
  void EndSendProgress() override;

  // The program file's name without its extension: every box's caption.
  static std::wstring ApplicationTitle();
  // A box of ours over `owner`: the application title, the text in UTF-8.
  static int ShowBox(HWND owner, const std::string& text, UINT type);

 private:
  HWND m_hDialog = nullptr;
  std::function<void(bool)> m_sending;
  ProgressHandler m_progress;
};

// The text a control shows, as the system holds it.
std::wstring ControlText(HWND control);

// The edit control's text and the surface's: "\r\n" there, "\n" here.
std::string FromEditControl(std::wstring_view text);
std::wstring ToEditControl(std::string_view utf8);
