// The Windows console window, "Led Display Board": dialog template 102 run
// modally, its events routed to the console's commands, the system menu's
// About and port settings entries, the minimised icon, and under the
// template's controls the live preview and the Send's progress.
//
// The window holds no state the console holds: the edit box is read and
// written through the surface, and the radio buttons are checked once from
// the port the console opened, then by the operator's clicks alone.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/korvane_dlg.h"
#include "core/preview.h"
#include "preview_view.h"
#include "win32_surface.h"

class CKorvaneWindow {
 public:
  CKorvaneWindow(korvane::CKorvaneDlg& console, Win32OperatorSurface& surface, HINSTANCE instance);
  ~CKorvaneWindow();
  CKorvaneWindow(const CKorvaneWindow&) = delete;
  CKorvaneWindow& operator=(const CKorvaneWindow&) = delete;

  // Runs the window until Exit or Cancel ends it: IDOK or IDCANCEL.
  INT_PTR DoModal();
  HWND Handle() const { return m_hWnd; }

  // What F1 opens; by default the system's handler for the file. True when
  // it was shown.
  void SetHelpOpener(std::function<bool(const std::wstring& path)> opener);
  // The help page named after the program: beside it, else installed.
  static std::wstring HelpPath();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  BOOL OnInitDialog();
  void AddSystemMenuEntries();
  void AddLowerControls();
  void OnCommand(int id, int code);
  bool OnSysCommand(WPARAM command);
  bool OnPaint();
  void OnSending(bool sending);
  void ShowSendProgress(std::size_t on_line, std::size_t total, const std::string& text);
  void UpdatePreview();
  void OnHelp();
  void OnAboutBox();
  UINT Dpi() const;

  korvane::CKorvaneDlg& m_console;
  Win32OperatorSurface& m_surface;
  HINSTANCE m_hInstance;
  HWND m_hWnd = nullptr;
  HICON m_hIcon = nullptr;       // 32 x 32
  HICON m_hSmallIcon = nullptr;  // 16 x 16
  HFONT m_hFont = nullptr;       // the template's, for the controls made at run time
  std::unique_ptr<korvane::TextPreview> m_preview;
  std::unique_ptr<CPreviewView> m_previewView;
  HWND m_hFocusBeforeSend = nullptr;
  bool m_bPreviewProblem = false;
  std::function<bool(const std::wstring&)> m_openHelp;
};
