/*
 * Runs the console's main dialog and passes its events to the console object. DialogProc ties each
 * message to its CKorvaneWindow, and OnMessage sends commands, timers, help and painting to the
 * console, the surface or the preview. OnInitDialog sets up the icons, the port buttons and the
 * controls added below the template before it attaches the surface and calls the console's own
 * OnInitDialog. A Send runs between OnSending(true) and OnSending(false): these disable the
 * idle-only controls and menu entries and start and stop the poll timer. Each edit change restarts
 * the preview timer, so the preview redraws once the typing pauses.
 */
#include "korvane_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>

#include "platform/program.h"
#include "port_settings_box.h"
#include "resource.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "window_placement.h"

using korvane::win32::Utf8;
using korvane::win32::Wide;

namespace {

// Timer ids of this dialog. WM_TIMER tells the two apart by these values, so they must differ.
constexpr UINT_PTR kSendTimer = 1;
constexpr UINT_PTR kPreviewTimer = 2;
// The frame goes out on the console's writer; the window asks how it stands
// ten times a second or more, and goes on drawing meanwhile.
constexpr UINT kSendPollMs = 40;
// Long enough to take a burst of keystrokes at once, short enough to be felt
// as following the typing.
constexpr UINT kPreviewDelayMs = 30;

// What a Send leaves unusable while its frame goes out. Stop stays, and so
// do Exit and the close box: they end the Send.
constexpr int kIdleOnlyControls[] = {IDC_SEND,    IDC_CLEAR, IDC_SAVE,
                                     IDC_DISPLAY, IDC_COM1,  IDC_COM2};
// Greyed in the system menu during a Send. OnSysCommand also ignores them then, for when they are
// reached by their command ids anyway.
constexpr UINT kIdleOnlyMenuEntries[] = {IDM_PORT_SETTINGS, IDM_ABOUTBOX};

// An automatic radio button makes itself a tab stop when it is checked; the
// console's radio buttons are reached by the mouse only, so that Tab goes
// through the buttons and the edit box alone, as it always has.
void KeepRadioButtonsOutOfTabOrder(HWND dialog) {
  // Runs at start-up and again after every click on either button, because a click checks the
  // button and brings WS_TABSTOP back.
  for (const int id : {IDC_COM1, IDC_COM2}) {
    const HWND button = ::GetDlgItem(dialog, id);
    ::SetWindowLongW(button, GWL_STYLE, ::GetWindowLongW(button, GWL_STYLE) & ~WS_TABSTOP);
  }
}

// True only for an existing path that is not a folder. A missing path or a failed attribute query
// gives false.
bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Dialog units of `dialog` (its template's font) as client pixels.
RECT DialogRect(HWND dialog, int x, int y, int width, int height) {
  // MapDialogRect scales all four edges, so a zero width or height still gives a zero pixel size,
  // and x, y give the offset from the client origin.
  RECT rect{x, y, x + width, y + height};
  ::MapDialogRect(dialog, &rect);
  return rect;
}

// Only OK and Cancel close the box, with that id as its result. The dialog manager handles every
// other message.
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

// By default F1 opens the page with the shell's "open" verb. ShellExecuteW returns a value above
// 32 on success, and that is the true case.
CKorvaneWindow::CKorvaneWindow(korvane::CKorvaneDlg& console, Win32OperatorSurface& surface,
                               HINSTANCE instance)
    : m_console(console),
      m_surface(surface),
      m_hInstance(instance),
      m_preview(std::make_unique<korvane::TextPreview>()),
      m_openHelp([this](const std::wstring& path) {
        // m_hWnd is read when the call is made, not when the lambda is made, so the help page's
        // owner is the dialog once it exists.
        return reinterpret_cast<INT_PTR>(::ShellExecuteW(m_hWnd, L"open", path.c_str(), nullptr,
                                                         nullptr, SW_SHOWNORMAL)) > 32;
      }) {}

// Clears the surface's Send handlers first, because they capture this window and must not be
// called after it is gone.
CKorvaneWindow::~CKorvaneWindow() {
  m_surface.SetSendHandlers({}, {});
  m_surface.Attach(nullptr);
  for (HICON icon : {m_hIcon, m_hSmallIcon}) {
    if (icon != nullptr) ::DestroyIcon(icon);
  }
}

// The dialog has no owner window. Control returns only when it ends, with the value passed to
// EndDialog.
INT_PTR CKorvaneWindow::DoModal() {
  return ::DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(IDD_KORVANE_DIALOG), nullptr, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void CKorvaneWindow::SetHelpOpener(std::function<bool(const std::wstring&)> opener) {
  m_openHelp = std::move(opener);
}

// Messages that arrive before WM_INITDIALOG find no pointer in DWLP_USER and go to the default
// handling (FALSE).
INT_PTR CALLBACK CKorvaneWindow::DialogProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  // Stores the window pointer and the handle before the first OnMessage call, because OnInitDialog
  // uses m_hWnd.
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    reinterpret_cast<CKorvaneWindow*>(lparam)->m_hWnd = window;
  }
  auto* self = reinterpret_cast<CKorvaneWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
  return self == nullptr ? FALSE : self->OnMessage(message, wparam, lparam);
}

// FALSE lets the dialog manager do its default work. Commands and timers always count as handled.
INT_PTR CKorvaneWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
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
      // The Send timer runs only between OnSending(true) and OnSending(false). The preview timer
      // fires once, because UpdatePreview kills it.
      if (wparam == kSendTimer) {
        m_console.PollSend();
      } else if (wparam == kPreviewTimer) {
        UpdatePreview();
      }
      return TRUE;
    case WM_HELP:
      OnHelp();
      return TRUE;
    // The figures turn red only while the last preview reported a problem. Otherwise the static
    // keeps the system's colours.
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lparam) == ::GetDlgItem(m_hWnd, IDC_PREVIEW_FIGURES) &&
          m_bPreviewProblem) {
        const HDC dc = reinterpret_cast<HDC>(wparam);
        ::SetTextColor(dc, RGB(0xc0, 0, 0));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        // Returning a brush is what makes the dialog manager use the colours set on the DC. A
        // system colour brush is shared and must not be deleted.
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
    // During a Send, the client area shows the working-in-background cursor. DWLP_MSGRESULT stops
    // the default handling from setting the cursor back.
    case WM_SETCURSOR:
      if (m_console.Sending() && LOWORD(lparam) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    // Stops both timers and detaches the surface, so nothing from them reaches a dialog that is
    // going away.
    case WM_DESTROY:
      ::KillTimer(m_hWnd, kSendTimer);
      ::KillTimer(m_hWnd, kPreviewTimer);
      m_surface.Attach(nullptr);
      return FALSE;
    default:
      return FALSE;
  }
}

// The order matters. The lower controls must exist and the surface must be attached before the
// console's OnInitDialog can draw on them, and UpdatePreview needs the preview view.
BOOL CKorvaneWindow::OnInitDialog() {
  AddSystemMenuEntries();

  const int large = ::GetSystemMetrics(SM_CXICON);
  const int small = ::GetSystemMetrics(SM_CXSMICON);
  m_hIcon = static_cast<HICON>(
      ::LoadImageW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, large, large, 0));
  m_hSmallIcon = static_cast<HICON>(
      ::LoadImageW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, small, small, 0));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

  // A port other than these two leaves both buttons unchecked.
  switch (m_console.Port()) {
    case korvane::PORT_COM1:
      ::CheckRadioButton(m_hWnd, IDC_COM1, IDC_COM2, IDC_COM1);
      break;
    case korvane::PORT_COM2:
      ::CheckRadioButton(m_hWnd, IDC_COM1, IDC_COM2, IDC_COM2);
      break;
    default:
      break;
  }
  KeepRadioButtonsOutOfTabOrder(m_hWnd);

  AddLowerControls();
  // Centring comes after AddLowerControls has grown the window, so the window is centred at its
  // final height.
  CentreWindow(m_hWnd, nullptr);

  m_surface.Attach(m_hWnd);
  m_surface.SetSendHandlers(
      [this](bool sending) { OnSending(sending); },
      [this](std::size_t on_line, std::size_t total, const std::string& text) {
        ShowSendProgress(on_line, total, text);
      });
  m_console.OnInitDialog();
  UpdatePreview();
  // The focus goes to the first tab stop: Exit.
  return TRUE;
}

// With no system menu, neither entry is added, and the timers, Send state and commands still work.
void CKorvaneWindow::AddSystemMenuEntries() {
  const HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
  if (menu == nullptr) return;
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, IDM_PORT_SETTINGS, Wide(korvane::msg::kPortSettingsMenu).c_str());
  // The About entry stays the last, after a separator of its own.
  wchar_t about[256] = {};
  // If the string resource fails to load, the About entry and its separator are both left out.
  if (::LoadStringW(m_hInstance, IDS_ABOUTBOX, about, static_cast<int>(std::size(about))) > 0) {
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
  }
}

// The GetDpiForWindow lookup is done once, on the first call, and kept in the static.
UINT CKorvaneWindow::Dpi() const {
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
  // If both queries fail, the DPI falls back to 96, the system's base DPI.
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The constants are dialog units in the template's font. The row starts at x = 23 and spans 268
// units, to x = 291.
void CKorvaneWindow::AddLowerControls() {
  // Below the template's controls, across the width of the edit box to the
  // port group's right edge.
  constexpr int kLeft = 23, kWidth = 291 - 23, kTop = 201, kGap = 3, kMargin = 7;
  m_hFont = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  const UINT dpi = Dpi();

  RECT rect = DialogRect(m_hWnd, kLeft, kTop, kWidth, 0);
  // The preview's height is in pixels: its strip at this DPI plus room for a horizontal scroll
  // bar.
  rect.bottom = rect.top + CPreviewView::StripHeight(dpi) + ::GetSystemMetrics(SM_CYHSCROLL);
  m_previewView = std::make_unique<CPreviewView>(m_hWnd, IDC_PREVIEW, rect, dpi);

  // Each call places one control below the one before it, with a 3-unit gap and the full width,
  // and moves `rect` to it. The preview starts the stack.
  const auto add = [&](const wchar_t* type, int id, DWORD style, int height_units) {
    const RECT gap = DialogRect(m_hWnd, 0, 0, 0, kGap);
    const RECT size = DialogRect(m_hWnd, 0, 0, kWidth, height_units);
    const int top = rect.bottom + gap.bottom;
    rect = RECT{rect.left, top, rect.left + size.right, top + size.bottom};
    const HWND control =
        ::CreateWindowExW(0, type, L"", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_hInstance, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
  };
  // The controls are stacked in this order: figures (16 units), progress bar (8), progress text
  // (16).
  add(L"STATIC", IDC_PREVIEW_FIGURES, SS_LEFT | SS_NOPREFIX, 16);
  add(PROGRESS_CLASSW, IDC_PROGRESS_BAR, PBS_SMOOTH, 8);
  add(L"STATIC", IDC_PROGRESS_TEXT, SS_LEFT | SS_NOPREFIX, 16);

  // The dialog grows by what the new controls take below its template.
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const RECT margin = DialogRect(m_hWnd, 0, 0, 0, kMargin);
  // Only grows the dialog, never shrinks it. If the last control plus a 7-unit margin fits inside
  // the template's client area, grow is 0.
  const int grow = std::max(0, static_cast<int>(rect.bottom + margin.bottom - client.bottom));
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left,
                 window.bottom - window.top + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each id goes straight to the console, which decides what applies in its present state.
void CKorvaneWindow::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
      m_console.OnOK();
      break;
    case IDCANCEL:
      m_console.OnCancel();
      break;
    case IDC_SEND:
      m_console.OnSend();
      break;
    case IDC_STOP:
      m_console.OnStop();
      break;
    case IDC_CLEAR:
      m_console.OnClear();
      break;
    case IDC_SAVE:
      m_console.OnSave();
      break;
    case IDC_DISPLAY:
      m_console.OnDisplay();
      break;
    case IDC_COM1:
    case IDC_COM2:
      // Other notifications, such as focus changes, do not count as a port choice.
      if (code != BN_CLICKED) break;
      KeepRadioButtonsOutOfTabOrder(m_hWnd);
      if (id == IDC_COM1) {
        m_console.OnCom1();
      } else {
        m_console.OnCom2();
      }
      break;
    case IDC_TEXT:
      // SetTimer with the same id restarts the countdown. A burst of changes 10 ms apart gives a
      // single preview, 30 ms after the last one.
      if (code == EN_CHANGE) ::SetTimer(m_hWnd, kPreviewTimer, kPreviewDelayMs, nullptr);
      break;
    default:
      break;
  }
}

// Returning false hands every other command to the system, such as Move, Close and Minimise.
bool CKorvaneWindow::OnSysCommand(WPARAM command) {
  // The system keeps the low four bits of a command for itself.
  switch (command & 0xFFF0) {
    case IDM_ABOUTBOX:
      // Returns true even when the command is ignored during a Send, so the system does not act on
      // it either.
      if (!m_console.Sending()) OnAboutBox();
      return true;
    case IDM_PORT_SETTINGS:
      if (!m_console.Sending()) RunPortSettingsBox(m_hInstance, m_hWnd, m_console);
      return true;
    default:
      return false;
  }
}

// Only the minimised window is drawn here. Otherwise the dialog manager paints normally.
bool CKorvaneWindow::OnPaint() {
  if (!::IsIconic(m_hWnd)) return false;
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(m_hWnd, &paint);
  ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int icon_width = ::GetSystemMetrics(SM_CXICON);
  const int icon_height = ::GetSystemMetrics(SM_CYICON);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Centres the icon in the client area. For example, a 36-pixel-wide client and a 32-pixel icon
  // give x = (36 - 32 + 1) / 2 = 2.
  const int x = (client.right - client.left - icon_width + 1) / 2;
  const int y = (client.bottom - client.top - icon_height + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
  ::EndPaint(m_hWnd, &paint);
  return true;
}

// Called by the surface when a Send starts (true) and ends (false). m_hFocusBeforeSend connects
// the two calls.
void CKorvaneWindow::OnSending(bool sending) {
  const HWND stop = ::GetDlgItem(m_hWnd, IDC_STOP);
  if (sending) {
    m_hFocusBeforeSend = ::GetFocus();
    // A disabled control keeps no focus: it moves to Stop, what the operator
    // may want next, and comes back when the frame has gone.
    for (const int id : kIdleOnlyControls) {
      // WM_NEXTDLGCTL with TRUE moves the focus to the Stop handle itself and keeps the default
      // button correct.
      if (::GetDlgItem(m_hWnd, id) == m_hFocusBeforeSend) {
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(stop), TRUE);
      }
    }
  }
  for (const int id : kIdleOnlyControls) ::EnableWindow(::GetDlgItem(m_hWnd, id), !sending);
  if (const HMENU menu = ::GetSystemMenu(m_hWnd, FALSE)) {
    for (const UINT entry : kIdleOnlyMenuEntries) {
      ::EnableMenuItem(menu, entry, MF_BYCOMMAND | (sending ? MF_GRAYED : MF_ENABLED));
    }
  }
  if (sending) {
    ::SetTimer(m_hWnd, kSendTimer, kSendPollMs, nullptr);
    return;
  }
  ::KillTimer(m_hWnd, kSendTimer);
  // Focus goes back only to a control that is still this dialog's child and enabled. Otherwise it
  // stays where it is.
  if (m_hFocusBeforeSend != nullptr && ::IsWindowEnabled(m_hFocusBeforeSend) &&
      ::IsChild(m_hWnd, m_hFocusBeforeSend)) {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_hFocusBeforeSend), TRUE);
  }
  // A Send leaves its image beyond the cleared bytes for the next one.
  ::SetTimer(m_hWnd, kPreviewTimer, kPreviewDelayMs, nullptr);
}

// PBM_SETPOS gets a value clamped to `total`, so an on_line past the end shows a full bar.
void CKorvaneWindow::ShowSendProgress(std::size_t on_line, std::size_t total,
                                      const std::string& text) {
  const HWND bar = ::GetDlgItem(m_hWnd, IDC_PROGRESS_BAR);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
  ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::min(on_line, total)), 0);
  ::SetDlgItemTextW(m_hWnd, IDC_PROGRESS_TEXT, Wide(text).c_str());
}

// Killing the timer first makes each preview timer a one-shot, whether this was called by the
// timer or directly.
void CKorvaneWindow::UpdatePreview() {
  ::KillTimer(m_hWnd, kPreviewTimer);
  const HWND edit = ::GetDlgItem(m_hWnd, IDC_TEXT);
  const std::wstring text = ControlText(edit);
  m_preview->Update(m_console.Font(), m_console.Image(), FromEditControl(text));
  const korvane::ImageBuffer& image = m_preview->Image();
  m_previewView->ShowImage(image.data(), image.size(), m_preview->Columns());

  m_bPreviewProblem = !m_preview->Problem().empty();
  ::SetDlgItemTextW(m_hWnd, IDC_PREVIEW_FIGURES, Wide(m_preview->Summary()).c_str());

  // The preview shows where the typing is.
  DWORD caret = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  // EM_GETSEL gives the selection's start, clamped to the text's length. The text before it picks
  // the column the preview scrolls to.
  const std::wstring before = text.substr(0, std::min<std::size_t>(caret, text.size()));
  if (const auto column = korvane::TextPreview::ColumnAt(FromEditControl(before))) {
    m_previewView->EnsureColumnVisible(*column);
  }
}

// The page beside the program comes first, then the installed data file. If neither exists, the
// path beside the program is returned, so the message names it.
std::wstring CKorvaneWindow::HelpPath() {
  const std::wstring page = Wide(korvane::ProgramTitle()) + L".html";
  const std::wstring beside = Wide(korvane::ProgramFolder()) + L"\\" + page;
  if (IsFile(beside)) return beside;
  // An installed console keeps its page in the data folder.
  const std::wstring installed = Wide(korvane::InstalledDataFile(Utf8(page)));
  if (!installed.empty() && IsFile(installed)) return installed;
  return beside;
}

void CKorvaneWindow::OnHelp() {
  // While a frame goes out the window takes only what ends it.
  if (m_console.Sending()) return;
  const std::wstring path = HelpPath();
  // A missing file and an opener that fails give the same message, with the path as its cause.
  if (!IsFile(path) || !m_openHelp(path)) {
    m_surface.ShowAppMessage(korvane::msg::WithCause(korvane::msg::kHelpNotShown, Utf8(path)));
  }
}

void CKorvaneWindow::OnAboutBox() {
  ::DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(IDD_ABOUTBOX), m_hWnd, AboutProc, 0);
}
