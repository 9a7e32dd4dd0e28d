// The yardstick for the Win32 window's opening (bench/window_open.sh): a
// DialogBoxIndirect dialog of the console window's size and font with a few
// buttons and an edit box, nothing read, nothing opened, with korvane.exe's
// manifest (minimal_win32_dialog.rc). KORVANE_FIRST_FRAME works as in
// korvane.exe.
#include <windows.h>

#include <cstring>
#include <vector>

#include "first_frame.h"

namespace {

// A DLGTEMPLATE and its items, built in WORDs, each item DWORD-aligned.
class Template {
 public:
  void Dialog(DWORD style, short width, short height, int items, const wchar_t* caption) {
    Align();
    DLGTEMPLATE head{style, 0, static_cast<WORD>(items), 0, 0, width, height};
    Raw(&head, sizeof head);
    m_words.push_back(0);  // no menu
    m_words.push_back(0);  // the dialog class
    Text(caption);
    m_words.push_back(12);
    Text(L"MS Sans Serif");
  }
  void Item(DWORD style, short x, short y, short width, short height, WORD id, WORD kind,
            const wchar_t* text) {
    Align();
    DLGITEMTEMPLATE item{WS_CHILD | WS_VISIBLE | style, 0, x, y, width, height, id};
    Raw(&item, sizeof item);
    m_words.push_back(0xFFFF);
    m_words.push_back(kind);
    Text(text);
    m_words.push_back(0);  // no creation data
  }
  const DLGTEMPLATE* Get() {
    Align();
    return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
  }

 private:
  void Raw(const void* data, std::size_t bytes) {
    const std::size_t at = m_words.size();
    m_words.resize(at + bytes / sizeof(WORD));
    std::memcpy(m_words.data() + at, data, bytes);
  }
  void Text(const wchar_t* text) {
    do m_words.push_back(static_cast<WORD>(*text));
    while (*text++ != 0);
  }
  void Align() {
    if (m_words.size() % 2 != 0) m_words.push_back(0);
  }
  std::vector<WORD> m_words;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    ::EndDialog(window, LOWORD(wparam));
    return TRUE;
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  korvane::WatchFirstFrame();
  Template dialog;
  const wchar_t* captions[] = {L"Send", L"Stop", L"Clear", L"Save"};
  dialog.Dialog(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION |
                    WS_SYSMENU | WS_MINIMIZEBOX,
                307, 300, 6, L"Minimal Dialog");
  dialog.Item(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 23, 28, 118, 166,
              1000, kEdit, L"");
  dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 158, 153, 42, 14, IDOK, kButton, L"Exit");
  short y = 28;
  WORD id = 1001;
  for (const wchar_t* caption : captions) {
    dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, 158, y, 42, 14, id++, kButton, caption);
    y += 25;
  }
  return static_cast<int>(
      ::DialogBoxIndirectParamW(instance, dialog.Get(), nullptr, DialogProc, 0));
}
