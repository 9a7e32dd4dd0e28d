// The Windows console window, "Led Display Board": dialog template 102 run
// modally as a rendering of the window model (core/window_model.h).
//
// The window creates the controls (the template's, then the preview below
// them, and its figures, the links to the window menu's entries and the
// Send's progress in the template's empty corner, their texts broken at
// clauses), forwards every event to the model and draws the state the model
// hands it. What it does itself is only what is drawing: the icons and the
// minimised window, the template's font and the preview's DIB at the
// screen's DPI, the font as large and the dots as far apart as the screen
// has room for, the red figures, the busy cursor, the radio buttons kept out
// of the tab order, where its boxes open, and the About box. It is also the
// console's operator surface: before its dialog exists (the model's StartUp
// runs first) its message boxes have no owner.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/window_model.h"
#include "preview_view.h"

namespace korvane {

class Win32ConsoleWindow final : public WindowView {
 public:
  explicit Win32ConsoleWindow(HINSTANCE instance);
  ~Win32ConsoleWindow() override;
  Win32ConsoleWindow(const Win32ConsoleWindow&) = delete;
  Win32ConsoleWindow& operator=(const Win32ConsoleWindow&) = delete;

  // Opens the dialog over `model` and runs it until Exit or Cancel ends it:
  // IDOK or IDCANCEL. The dialog's opening calls model.OnInitDialog().
  INT_PTR DoModal(WindowModel& model);
  HWND Handle() const { return m_hWnd; }

  // What F1 opens, given the page's path with backslashes; by default the
  // system's handler for the file. True when it was shown.
  void SetHelpOpener(std::function<bool(const std::wstring& path)> opener);

  // The program file's name without its extension: every box's caption.
  static std::wstring ApplicationTitle();
  // A box of ours over `owner` (none: null): the application title, the text
  // in UTF-8.
  static int ShowBox(HWND owner, const std::string& text, UINT type);

  // The model's view, by what each part draws on. The edit box:
  std::string ReadEditText() override;
  void ReplaceEditText(const std::string& text) override;
  void ReplaceEditTextUndoably(const std::string& text) override;
  std::string EditTextBeforeCaret() override;
  // the controls, the focus and the preview:
  void Render(const WindowState& state) override;
  void MoveFocus(Control control) override;
  std::optional<Control> FocusedControl() override;
  void ShowPreview(const PreviewView& preview) override;
  // the boxes, over the dialog once it exists, and the help page:
  void ShowAppMessage(const std::string& text) override;
  void ShowConsoleMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void RunAboutBox() override;
  void RunPortSettingsBox(PortSettingsBox& box) override;
  bool OpenHelpPage(const std::string& path) override;
  // the dialog's timers and its modal run:
  void StartTimer(WindowTimer timer, std::chrono::milliseconds interval) override;
  void StopTimer(WindowTimer timer) override;
  void EndModal(ModalResult result) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnInitDialog();
  void AddSystemMenuEntries();
  void AddLowerControls();
  void AddToolTips();
  // The dialog's modal loop is the system's: a message filter sees each of
  // its messages first, as the documented way to give a modal dialog keys
  // of its own. It hands the model Alt with a key over the console (but not
  // over its boxes); true when the model took it.
  static LRESULT CALLBACK FilterMessage(int code, WPARAM wparam, LPARAM lparam);
  bool OnAltKey(const MSG& message);
  // Shows `text` on the static `id` in lines broken at its clauses.
  void SetWrappedText(int id, const std::string& text);
  void OnCommand(int id, int code);
  bool OnSysCommand(WPARAM command);
  bool OnPaint();
  // The edit box draws itself, then the mark on the character at fault.
  static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR self);
  void PaintMark(HWND edit) const;
  UINT Dpi() const;
  HWND Item(Control control) const;
  HWND Item(const WindowItem& item) const;

  HINSTANCE m_hInstance;
  WindowModel* m_model = nullptr;  // while DoModal runs
  HWND m_hWnd = nullptr;           // the dialog, while it exists
  HICON m_hIcon = nullptr;         // 32 x 32
  HICON m_hSmallIcon = nullptr;    // 16 x 16
  HFONT m_hFont = nullptr;         // the template's, for the controls made at run time
  HFONT m_hLinkFont = nullptr;     // the template's underlined, for the links
  HWND m_hToolTip = nullptr;       // the controls' and the links' tooltips
  HHOOK m_hKeyFilter = nullptr;    // FilterMessage, while the dialog exists
  bool m_bAltKeyTaken = false;     // since Alt went down, a key with it was the model's
  std::unique_ptr<CPreviewView> m_previewView;
  bool m_bPreviewProblem = false;
  std::size_t m_nMarkPosition = 0;  // the model's, 1-based; 0: no mark
  bool m_bSending = false;
  bool m_bMenuOffered = true;
  std::function<bool(const std::wstring&)> m_openHelp;
};

}  // namespace korvane
