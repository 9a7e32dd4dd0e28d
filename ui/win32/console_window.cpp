#include "console_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "control_text.h"
#include "message_box.h"
#include "platform/program.h"
#include "port_settings_box.h"
#include "resource.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "window_placement.h"

namespace korvane {

using win32::Wide;

namespace {

// The model's controls, in its order, as the template names them.
constexpr std::array<int, CONTROL_COUNT> kControlIds{
    IDOK, IDC_TEXT, IDC_SEND, IDC_STOP, IDC_CLEAR, IDC_SAVE, IDC_DISPLAY, IDC_COM1, IDC_COM2};

struct CommandId {
  int id;
  WindowCommand command;
};
constexpr CommandId kCommandIds[] = {
    {IDOK, WindowCommand::kExit},           {IDCANCEL, WindowCommand::kCancel},
    {IDC_SEND, WindowCommand::kSend},       {IDC_STOP, WindowCommand::kStop},
    {IDC_CLEAR, WindowCommand::kClear},     {IDC_SAVE, WindowCommand::kSave},
    {IDC_DISPLAY, WindowCommand::kDisplay}, {IDC_COM1, WindowCommand::kCom1},
    {IDC_COM2, WindowCommand::kCom2}};

UINT MenuId(MenuEntry entry) {
  return entry == MenuEntry::kPortSettings ? IDM_PORT_SETTINGS : IDM_ABOUTBOX;
}

// The links' blue: wine's COLOR_HOTLIGHT is a pale grey, read as disabled.
constexpr COLORREF kLinkColour = RGB(0, 0x66, 0xcc);

// The preview's dots closest together, still apart.
constexpr int kSmallestPitch = 3;

// The preview's top and the margin under it, in dialog units: the preview
// goes under the template's controls.
constexpr int kPreviewTop = 195, kMargin = 2;

// The client area's height in pixels with the preview's dots `pitch` apart,
// where 8 vertical dialog units are `base_height` pixels.
int ClientHeight(int base_height, int pitch) {
  return ::MulDiv(kPreviewTop, base_height, 8) + CPreviewView::StripHeight(pitch) +
         ::GetSystemMetrics(SM_CYHSCROLL) + ::MulDiv(kMargin, base_height, 8);
}

// The figures' red when they say why a Send would not go, and the mark's.
constexpr COLORREF kProblemColour = RGB(0xc0, 0, 0);

// Where the model's 1-based character `position` stands in the edit box's
// text, in UTF-16 units, and how many it takes; nothing past the end. A line
// break is one character to the model and "\r\n" to the edit box.
std::optional<std::pair<std::size_t, std::size_t>> EditCharacter(std::wstring_view text,
                                                                 std::size_t position) {
  const auto length = [&](std::size_t at) -> std::size_t {
    if (text.substr(at, 2) == L"\r\n") return 2;
    return text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() ? 2 : 1;
  };
  std::size_t at = 0;
  for (std::size_t seen = 1; seen < position && at < text.size(); ++seen) at += length(at);
  if (position == 0 || at >= text.size()) return std::nullopt;
  return std::pair{at, length(at)};
}

// The window whose dialog FilterMessage serves: there is one console.
Win32ConsoleWindow*& Filtered() {
  static Win32ConsoleWindow* window = nullptr;
  return window;
}

UINT_PTR TimerId(WindowTimer timer) { return timer == WindowTimer::kSendPoll ? 1 : 2; }

// An automatic radio button makes itself a tab stop when it is checked; the
// console's radio buttons are reached by the mouse only, so that Tab goes
// through the buttons and the edit box alone, as it always has. The style is
// set only when it changes: each setting sends its own messages, and every
// Render comes here.
void KeepRadioButtonsOutOfTabOrder(HWND dialog) {
  for (const int id : {IDC_COM1, IDC_COM2}) {
    const HWND button = ::GetDlgItem(dialog, id);
    const LONG style = ::GetWindowLongW(button, GWL_STYLE);
    if ((style & WS_TABSTOP) != 0) ::SetWindowLongW(button, GWL_STYLE, style & ~WS_TABSTOP);
  }
}

// Sets a control's text only when it changes, so that a Send's progress,
// drawn many times a second, does not flicker.
void SetText(HWND control, const std::wstring& text) {
  if (ControlText(control) != text) ::SetWindowTextW(control, text.c_str());
}

// Dialog units of `dialog` (its template's font) as client pixels.
RECT DialogRect(HWND dialog, int x, int y, int width, int height) {
  RECT rect{x, y, x + width, y + height};
  ::MapDialogRect(dialog, &rect);
  return rect;
}

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CentreWindow(window, ::GetWindow(window, GW_OWNER));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(window, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

Win32ConsoleWindow::Win32ConsoleWindow(HINSTANCE instance)
    : m_hInstance(instance), m_openHelp([this](const std::wstring& path) {
        return reinterpret_cast<INT_PTR>(::ShellExecuteW(m_hWnd, L"open", path.c_str(), nullptr,
                                                         nullptr, SW_SHOWNORMAL)) > 32;
      }) {}

Win32ConsoleWindow::~Win32ConsoleWindow() {
  for (HICON icon : {m_hIcon, m_hSmallIcon}) {
    if (icon != nullptr) ::DestroyIcon(icon);
  }
  if (m_hLinkFont != nullptr) ::DeleteObject(m_hLinkFont);
}

INT_PTR Win32ConsoleWindow::DoModal(WindowModel& model) {
  m_model = &model;
  // The template's font, 12 points, makes the window taller than a small
  // screen at 150 % and wider too at 200 %: there it opens in a smaller one,
  // the largest at which it fits with the preview's dots closest together.
  const UINT dpi = Dpi();
  const SIZE room = WindowRoom(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), dpi);
  const std::vector<DWORD> fitted =
      FittedDialogTemplate(m_hInstance, IDD_KORVANE_DIALOG, dpi, [&](const DialogScale& scale) {
        return scale.frame.cx + ::MulDiv(scale.units.cx, scale.base.cx, 4) <= room.cx &&
               scale.frame.cy + ClientHeight(scale.base.cy, kSmallestPitch) <= room.cy;
      });
  const auto self = reinterpret_cast<LPARAM>(this);
  const INT_PTR result = fitted.empty()
                             ? ::DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(IDD_KORVANE_DIALOG),
                                                 nullptr, DialogProc, self)
                             : ::DialogBoxIndirectParamW(
                                   m_hInstance, reinterpret_cast<const DLGTEMPLATE*>(fitted.data()),
                                   nullptr, DialogProc, self);
  m_model = nullptr;
  return result;
}

void Win32ConsoleWindow::SetHelpOpener(std::function<bool(const std::wstring&)> opener) {
  m_openHelp = std::move(opener);
}

std::wstring Win32ConsoleWindow::ApplicationTitle() { return Wide(ProgramTitle()); }

int Win32ConsoleWindow::ShowBox(HWND owner, const std::string& text, UINT type) {
  return ShowMessageBox(owner, Wide(text), ApplicationTitle(), type);
}

INT_PTR CALLBACK Win32ConsoleWindow::DialogProc(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    reinterpret_cast<Win32ConsoleWindow*>(lparam)->m_hWnd = window;
  }
  auto* self = reinterpret_cast<Win32ConsoleWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
  return self == nullptr ? FALSE : self->OnMessage(message, wparam, lparam);
}

INT_PTR Win32ConsoleWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return FALSE;  // the model has put the focus where it goes
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_SYSCOMMAND:
      return OnSysCommand(wparam) ? TRUE : FALSE;
    case WM_PAINT:
      return OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_TIMER:
      for (const WindowTimer timer : {WindowTimer::kSendPoll, WindowTimer::kPreview}) {
        if (wparam != TimerId(timer)) continue;
        if (timer == WindowTimer::kPreview) StopTimer(timer);  // a single shot
        m_model->OnTimer(timer);
      }
      return TRUE;
    case WM_HELP:
      m_model->OnHelp();
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      // The figures red when they say why a Send would not go; the links
      // blue (a disabled static greys itself).
      const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
      const bool link = id == IDC_PORT_SETTINGS_LINK || id == IDC_ABOUT_LINK;
      if (link || (id == IDC_PREVIEW_FIGURES && m_bPreviewProblem)) {
        const HDC dc = reinterpret_cast<HDC>(wparam);
        ::SetTextColor(dc, link ? kLinkColour : kProblemColour);
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
    }
    case WM_SETCURSOR: {
      if (LOWORD(lparam) != HTCLIENT) return FALSE;
      const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(wparam));
      const bool link = m_bMenuOffered && (id == IDC_PORT_SETTINGS_LINK || id == IDC_ABOUT_LINK);
      if (!m_bSending && !link) return FALSE;
      ::SetCursor(::LoadCursorW(nullptr, m_bSending ? IDC_APPSTARTING : IDC_HAND));
      ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_DESTROY:
      if (m_hKeyFilter != nullptr) ::UnhookWindowsHookEx(m_hKeyFilter);
      m_hKeyFilter = nullptr;
      Filtered() = nullptr;
      StopTimer(WindowTimer::kSendPoll);
      StopTimer(WindowTimer::kPreview);
      m_hWnd = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void Win32ConsoleWindow::OnInitDialog() {
  AddSystemMenuEntries();

  const int large = ::GetSystemMetrics(SM_CXICON);
  const int small = ::GetSystemMetrics(SM_CXSMICON);
  m_hIcon = static_cast<HICON>(
      ::LoadImageW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, large, large, 0));
  m_hSmallIcon = static_cast<HICON>(
      ::LoadImageW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, small, small, 0));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
  KeepRadioButtonsOutOfTabOrder(m_hWnd);
  ::SetWindowSubclass(Item(Control::kText), EditProc, 0, reinterpret_cast<DWORD_PTR>(this));

  AddLowerControls();
  AddToolTips();
  Filtered() = this;
  m_hKeyFilter = ::SetWindowsHookExW(WH_MSGFILTER, FilterMessage, nullptr, ::GetCurrentThreadId());
  CentreWindow(m_hWnd, nullptr);
  m_model->OnInitDialog();
}

void Win32ConsoleWindow::AddToolTips() {
  m_hToolTip =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, m_hInstance, nullptr);
  if (m_hToolTip == nullptr) return;
  // The longer tips take two or three lines, not the screen's width.
  ::SendMessageW(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, ::MulDiv(360, static_cast<int>(Dpi()), 96));
  for (const ItemHelp& help : ITEM_HELP) {
    std::wstring text = Wide(ToolTip(help));
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(Item(help.item));
    tool.lpszText = text.data();  // the tooltip keeps a copy
    ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

LRESULT CALLBACK Win32ConsoleWindow::FilterMessage(int code, WPARAM wparam, LPARAM lparam) {
  if (code == MSGF_DIALOGBOX && Filtered() != nullptr &&
      Filtered()->OnAltKey(*reinterpret_cast<const MSG*>(lparam))) {
    return TRUE;
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

bool Win32ConsoleWindow::OnAltKey(const MSG& message) {
  if (m_hWnd == nullptr || m_model == nullptr) return false;
  if (message.hwnd != m_hWnd && ::IsChild(m_hWnd, message.hwnd) == FALSE) return false;
  // Alt let go after a key of ours is no Alt tapped alone: it must not take
  // the keyboard into the window menu.
  if ((message.message == WM_SYSKEYUP || message.message == WM_KEYUP) &&
      message.wParam == VK_MENU && m_bAltKeyTaken) {
    m_bAltKeyTaken = false;
    return true;
  }
  // WM_SYSKEYDOWN: a key with Alt. The captions carry no mnemonic (they are
  // the board's own), so the dialog manager would only beep at it.
  if (message.message != WM_SYSKEYDOWN || message.wParam > 0x7F) return false;
  if (::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0) return false;
  const bool repeated = (message.lParam & (1L << 30)) != 0;
  if (!m_model->OnAltKey(static_cast<char>(message.wParam), repeated)) return false;
  m_bAltKeyTaken = true;
  return true;
}

void Win32ConsoleWindow::AddSystemMenuEntries() {
  const HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
  if (menu == nullptr) return;
  wchar_t about[256] = {};
  ::LoadStringW(m_hInstance, IDS_ABOUTBOX, about, static_cast<int>(std::size(about)));
  for (const MenuEntry entry : ADDED_MENU_ENTRIES) {
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, MenuId(entry),
                  entry == MenuEntry::kAbout ? about : Wide(msg::kPortSettingsMenu).c_str());
  }
}

UINT Win32ConsoleWindow::Dpi() const {
  // GetDpiForWindow is Windows 10's: on older systems the screen's own.
  using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowCall>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi != nullptr) {
    if (const UINT dpi = get_dpi(m_hWnd); dpi != 0) return dpi;
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void Win32ConsoleWindow::AddLowerControls() {
  // Wine draws the template's font taller than Windows does, and the template
  // alone is then most of a 1366 x 768 screen at 125 %: only the preview goes
  // below the edit box, across to the port group's right edge. The link to
  // the port settings goes in the port group, under Com2; the About link,
  // the figures and the Send's progress bar take the template's empty corner
  // under the group, beside Stop and Exit; the status line, three lines of
  // the corner's whole width, goes under Exit.
  struct Place {
    const wchar_t* type;
    int id;
    DWORD style;
    RECT units;  // left, top, right, bottom
  };
  // The first link ends the radio buttons' group.
  const Place places[] = {
      {L"STATIC",
       IDC_PORT_SETTINGS_LINK,
       SS_LEFT | SS_NOPREFIX | SS_NOTIFY | WS_GROUP,
       {218, 99, 290, 107}},
      {L"STATIC", IDC_ABOUT_LINK, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, {211, 118, 291, 126}},
      {L"STATIC", IDC_PREVIEW_FIGURES, SS_LEFT | SS_NOPREFIX, {211, 129, 291, 161}},
      {PROGRESS_CLASSW, IDC_PROGRESS_BAR, PBS_SMOOTH, {211, 163, 291, 167}},
      {L"STATIC", IDC_PROGRESS_TEXT, SS_LEFT | SS_NOPREFIX, {158, 169, 291, 193}},
      // The port's state, in the port group between its caption and Com1.
      {L"STATIC", IDC_PORT_STATE, SS_LEFT | SS_NOPREFIX, {216, 38, 290, 53}},
  };
  m_hFont = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  LOGFONTW underlined{};
  ::GetObjectW(m_hFont, sizeof underlined, &underlined);
  underlined.lfUnderline = TRUE;
  m_hLinkFont = ::CreateFontIndirectW(&underlined);
  for (const Place& place : places) {
    RECT rect = place.units;
    ::MapDialogRect(m_hWnd, &rect);
    const HWND control = ::CreateWindowExW(
        0, place.type, L"", WS_CHILD | WS_VISIBLE | place.style, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), m_hInstance, nullptr);
    const bool link = place.id == IDC_PORT_SETTINGS_LINK || place.id == IDC_ABOUT_LINK;
    ::SendMessageW(control, WM_SETFONT,
                   reinterpret_cast<WPARAM>(link && m_hLinkFont != nullptr ? m_hLinkFont : m_hFont),
                   FALSE);
  }
  SetText(::GetDlgItem(m_hWnd, IDC_PORT_SETTINGS_LINK), Wide(msg::kPortSettingsMenu));
  SetText(::GetDlgItem(m_hWnd, IDC_ABOUT_LINK), Wide(msg::kAboutBoxMenu));

  // The strip's dots as far apart as the picture's where the window still
  // fits the screen with them, closer where it would not.
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int frame = (window.bottom - window.top) - (client.bottom - client.top);
  const int base_height = DialogRect(m_hWnd, 0, 0, 0, 8).bottom;
  RECT rect = DialogRect(m_hWnd, 23, kPreviewTop, 291 - 23, 0);
  const auto height_with = [&](int pitch) { return frame + ClientHeight(base_height, pitch); };
  const int room = WindowRoom(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), Dpi()).cy;
  int pitch = CPreviewView::FullPitch(Dpi());
  while (pitch > kSmallestPitch && height_with(pitch) > room) --pitch;
  rect.bottom = rect.top + CPreviewView::StripHeight(pitch) + ::GetSystemMetrics(SM_CYHSCROLL);
  m_previewView = std::make_unique<CPreviewView>(m_hWnd, IDC_PREVIEW, rect, pitch);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left, height_with(pitch),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32ConsoleWindow::SetWrappedText(int id, const std::string& text) {
  const HWND control = ::GetDlgItem(m_hWnd, id);
  RECT client;
  ::GetClientRect(control, &client);
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old_font =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  const int lines = std::max(1, static_cast<int>(client.bottom / std::max(1L, metrics.tmHeight)));
  const std::wstring wrapped = BreakAtClauses(dc, text, client.right, lines);
  ::SelectObject(dc, old_font);
  ::ReleaseDC(control, dc);
  SetText(control, wrapped);
}

void Win32ConsoleWindow::OnCommand(int id, int code) {
  if (id == IDC_TEXT) {
    if (code == EN_CHANGE) m_model->OnTextChanged();
    return;
  }
  if (id == IDC_PORT_SETTINGS_LINK || id == IDC_ABOUT_LINK) {
    if (code == STN_CLICKED) {
      m_model->OnMenu(id == IDC_ABOUT_LINK ? MenuEntry::kAbout : MenuEntry::kPortSettings);
    }
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == IDC_COM1 || id == IDC_COM2) KeepRadioButtonsOutOfTabOrder(m_hWnd);
  for (const CommandId& command : kCommandIds) {
    if (command.id == id) {
      m_model->OnCommand(command.command);
      return;
    }
  }
}

bool Win32ConsoleWindow::OnSysCommand(WPARAM command) {
  // The system keeps the low four bits of a command for itself.
  for (const MenuEntry entry : ADDED_MENU_ENTRIES) {
    if ((command & 0xFFF0) == MenuId(entry)) {
      m_model->OnMenu(entry);
      return true;
    }
  }
  return false;
}

bool Win32ConsoleWindow::OnPaint() {
  if (!::IsIconic(m_hWnd)) return false;
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(m_hWnd, &paint);
  ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int icon_width = ::GetSystemMetrics(SM_CXICON);
  const int icon_height = ::GetSystemMetrics(SM_CYICON);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int x = (client.right - client.left - icon_width + 1) / 2;
  const int y = (client.bottom - client.top - icon_height + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
  ::EndPaint(m_hWnd, &paint);
  return true;
}

LRESULT CALLBACK Win32ConsoleWindow::EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                              UINT_PTR id, DWORD_PTR self) {
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(edit, EditProc, id);
  const LRESULT result = ::DefSubclassProc(edit, message, wparam, lparam);
  if (message == WM_PAINT) reinterpret_cast<const Win32ConsoleWindow*>(self)->PaintMark(edit);
  return result;
}

void Win32ConsoleWindow::PaintMark(HWND edit) const {
  if (m_nMarkPosition == 0) return;
  const std::wstring text = ControlText(edit);
  const auto character = EditCharacter(text, m_nMarkPosition);
  if (!character) return;
  const LRESULT at = ::SendMessageW(edit, EM_POSFROMCHAR, character->first, 0);
  if (at == -1) return;
  // A frame two pixels wide around the character, drawn over the text the
  // edit box has drawn: the caret and the selection stay as they are.
  const HDC dc = ::GetDC(edit);
  const HGDIOBJ old_font =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(edit, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  const int x = static_cast<short>(LOWORD(at));
  const int y = static_cast<short>(HIWORD(at));
  // The character is as wide as the edit box draws it: up to the next one on
  // its line. Measured in the font alone, a character beyond the BMP, which
  // the box draws as one glyph from another font, is two of this font's
  // missing glyphs, wider than what the box shows.
  int width = 0;
  const std::size_t next = character->first + character->second;
  if (const LRESULT after =
          next <= text.size() ? ::SendMessageW(edit, EM_POSFROMCHAR, next, 0) : -1;
      after != -1 && static_cast<short>(HIWORD(after)) == y &&
      static_cast<short>(LOWORD(after)) > x) {
    width = static_cast<short>(LOWORD(after)) - x;
  } else {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str() + character->first,
                            static_cast<int>(character->second), &size);
    width = static_cast<int>(size.cx);
  }
  RECT frame{x - 2, y, x + std::max(width, 2) + 2, y + metrics.tmHeight};
  const HBRUSH red = ::CreateSolidBrush(kProblemColour);
  for (int i = 0; i < 2; ++i) {
    ::FrameRect(dc, &frame, red);
    ::InflateRect(&frame, -1, -1);
  }
  ::DeleteObject(red);
  ::SelectObject(dc, old_font);
  ::ReleaseDC(edit, dc);
}

HWND Win32ConsoleWindow::Item(Control control) const {
  return ::GetDlgItem(m_hWnd, kControlIds[static_cast<std::size_t>(control)]);
}

HWND Win32ConsoleWindow::Item(const WindowItem& item) const {
  if (const auto* control = std::get_if<Control>(&item)) return Item(*control);
  return ::GetDlgItem(m_hWnd, std::get<MenuEntry>(item) == MenuEntry::kPortSettings
                                  ? IDC_PORT_SETTINGS_LINK
                                  : IDC_ABOUT_LINK);
}

std::string Win32ConsoleWindow::ReadEditText() {
  if (m_hWnd == nullptr) return {};
  return FromEditControl(ControlText(Item(Control::kText)));
}

void Win32ConsoleWindow::ReplaceEditText(const std::string& text) {
  // A multi-line edit box tells nobody of a text set from outside; the model,
  // which set it, knows.
  if (m_hWnd != nullptr) ::SetWindowTextW(Item(Control::kText), ToEditControl(text).c_str());
}

void Win32ConsoleWindow::ReplaceEditTextUndoably(const std::string& text) {
  if (m_hWnd == nullptr) return;
  // Typing over the whole text, which the box's undo (Ctrl+Z) takes back,
  // where SetWindowText would forget it; the caret goes to the start, as
  // after SetWindowText.
  const HWND edit = Item(Control::kText);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ToEditControl(text).c_str()));
  ::SendMessageW(edit, EM_SETSEL, 0, 0);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void Win32ConsoleWindow::ShowAppMessage(const std::string& text) {
  ShowBox(m_hWnd, text, MB_OK | MB_ICONEXCLAMATION);
}

void Win32ConsoleWindow::ShowConsoleMessage(const std::string& text) {
  ShowBox(m_hWnd, text, MB_OK);
}

bool Win32ConsoleWindow::AskYesNo(const std::string& question) {
  return ShowBox(m_hWnd, question, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void Win32ConsoleWindow::EndModal(ModalResult result) {
  if (m_hWnd != nullptr) ::EndDialog(m_hWnd, static_cast<INT_PTR>(result));
}

void Win32ConsoleWindow::Render(const WindowState& state) {
  if (m_hWnd == nullptr) return;
  for (std::size_t i = 0; i < CONTROL_COUNT; ++i) {
    const HWND control = ::GetDlgItem(m_hWnd, kControlIds[i]);
    if ((::IsWindowEnabled(control) != FALSE) != state.enabled[i]) {
      ::EnableWindow(control, state.enabled[i] ? TRUE : FALSE);
    }
  }
  for (const int id : {IDC_PORT_SETTINGS_LINK, IDC_ABOUT_LINK}) {
    const HWND link = ::GetDlgItem(m_hWnd, id);
    if ((::IsWindowEnabled(link) != FALSE) != state.menu_offered) {
      ::EnableWindow(link, state.menu_offered ? TRUE : FALSE);
    }
  }
  if (state.menu_offered != m_bMenuOffered) {
    m_bMenuOffered = state.menu_offered;
    if (const HMENU menu = ::GetSystemMenu(m_hWnd, FALSE)) {
      for (const MenuEntry entry : ADDED_MENU_ENTRIES) {
        ::EnableMenuItem(menu, MenuId(entry),
                         MF_BYCOMMAND | (state.menu_offered ? MF_ENABLED : MF_GRAYED));
      }
    }
  }
  for (const auto& [port, id] : {std::pair{PORT_COM1, IDC_COM1}, std::pair{PORT_COM2, IDC_COM2}}) {
    const UINT check = state.checked_port == port ? BST_CHECKED : BST_UNCHECKED;
    if (::IsDlgButtonChecked(m_hWnd, id) != check) ::CheckDlgButton(m_hWnd, id, check);
  }
  KeepRadioButtonsOutOfTabOrder(m_hWnd);
  if (state.sending != m_bSending) {
    m_bSending = state.sending;
    // The cursor changes now, not at the mouse's next move.
    POINT at;
    if (::GetCursorPos(&at)) {
      const HWND under = ::WindowFromPoint(at);
      if (under == m_hWnd || ::IsChild(m_hWnd, under)) {
        ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      }
    }
  }

  SetWrappedText(IDC_PROGRESS_TEXT, state.status);
  SetWrappedText(IDC_PORT_STATE, state.port_state);
  const HWND bar = ::GetDlgItem(m_hWnd, IDC_PROGRESS_BAR);
  const auto total = static_cast<LPARAM>(std::max<std::size_t>(state.progress_total, 1));
  if (::SendMessageW(bar, PBM_GETRANGE, FALSE, 0) != total) {
    ::SendMessageW(bar, PBM_SETRANGE32, 0, total);
  }
  const auto position = static_cast<WPARAM>(std::min(state.progress, state.progress_total));
  if (static_cast<WPARAM>(::SendMessageW(bar, PBM_GETPOS, 0, 0)) != position) {
    ::SendMessageW(bar, PBM_SETPOS, position, 0);
  }
}

void Win32ConsoleWindow::ShowPreview(const PreviewView& preview) {
  if (m_hWnd == nullptr) return;
  if (preview.image != nullptr) {
    m_previewView->ShowImage(preview.image->data(), preview.image->size(), preview.columns);
  }
  // The figures' colour is drawn as their static is painted.
  if (preview.problem != m_bPreviewProblem) {
    m_bPreviewProblem = preview.problem;
    ::InvalidateRect(::GetDlgItem(m_hWnd, IDC_PREVIEW_FIGURES), nullptr, TRUE);
  }
  SetWrappedText(IDC_PREVIEW_FIGURES, preview.summary);
  // The edit box is drawn again with the mark, or without the old one.
  if (preview.mark_position != m_nMarkPosition || m_nMarkPosition != 0) {
    m_nMarkPosition = preview.mark_position;
    ::InvalidateRect(Item(Control::kText), nullptr, TRUE);
  }
  // The preview shows where the typing is.
  if (preview.caret_column) m_previewView->EnsureColumnVisible(*preview.caret_column);
}

void Win32ConsoleWindow::MoveFocus(Control control) {
  if (m_hWnd == nullptr) return;
  // The dialog manager selects the whole text of an edit box it gives the
  // focus to, where the next key would replace the message: the caret, the
  // selection and the lines in view stay as the operator left them.
  const HWND edit = Item(Control::kText);
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const auto first_line = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  // As the dialog manager moves it, so that a push button with the focus
  // takes the default look and gives it back to the default button after.
  ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(control)), TRUE);
  if (control != Control::kText) return;
  ::SendMessageW(edit, EM_SETSEL, start, static_cast<LPARAM>(end));
  ::SendMessageW(edit, EM_LINESCROLL, 0,
                 first_line - ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
}

std::optional<Control> Win32ConsoleWindow::FocusedControl() {
  const HWND focus = ::GetFocus();
  if (m_hWnd == nullptr || focus == nullptr || ::GetParent(focus) != m_hWnd) return std::nullopt;
  const int id = ::GetDlgCtrlID(focus);
  for (std::size_t i = 0; i < CONTROL_COUNT; ++i) {
    if (kControlIds[i] == id) return static_cast<Control>(i);
  }
  return std::nullopt;
}

std::string Win32ConsoleWindow::EditTextBeforeCaret() {
  if (m_hWnd == nullptr) return {};
  const HWND edit = Item(Control::kText);
  DWORD caret = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  const std::wstring text = ControlText(edit);
  return FromEditControl(
      std::wstring_view(text).substr(0, std::min<std::size_t>(caret, text.size())));
}

void Win32ConsoleWindow::StartTimer(WindowTimer timer, std::chrono::milliseconds interval) {
  if (m_hWnd != nullptr) {
    ::SetTimer(m_hWnd, TimerId(timer), static_cast<UINT>(interval.count()), nullptr);
  }
}

void Win32ConsoleWindow::StopTimer(WindowTimer timer) {
  if (m_hWnd != nullptr) ::KillTimer(m_hWnd, TimerId(timer));
}

bool Win32ConsoleWindow::OpenHelpPage(const std::string& path) {
  std::wstring native = Wide(path);
  std::replace(native.begin(), native.end(), L'/', L'\\');
  return m_openHelp(native);
}

void Win32ConsoleWindow::RunAboutBox() {
  ::DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(IDD_ABOUTBOX), m_hWnd, AboutProc, 0);
}

void Win32ConsoleWindow::RunPortSettingsBox(PortSettingsBox& box) {
  korvane::RunPortSettingsBox(m_hInstance, m_hWnd, box,
                              [this, &box] { return m_model->OnPortSettingsOk(box); });
}

}  // namespace korvane
