// The Windows console window under wine, on a display: the window runs
// modally on the test's thread as it does in korvane.exe, while an operator
// thread looks at it and acts through the system's own messages and input.
// COM2 is a pseudo-terminal that tests/wine_ports.py reads and records, so
// a Send is checked at the line; COM1 and COM4 lead to paths that do not
// exist.
#include <gtest/gtest.h>
#include <windows.h>
// The common controls' header needs the types of windows.h first.
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_support.h"
#include "console_window.h"
#include "control_text.h"
#include "core/korvane_dlg.h"
#include "core/port_settings_box.h"
#include "core/window_model.h"
#include "platform/program.h"
#include "resource.h"
#include "test_support.h"
#include "text/clauses.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "window_placement.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using win32::Utf8;
using win32::Wide;

constexpr const wchar_t* kCaption = L"Led Display Board";
constexpr auto kPatience = 20s;

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

// Waits until `found` gives a window, or gives up after kPatience.
HWND WaitFor(const std::function<HWND()>& found) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (const HWND window = found(); window != nullptr) return window;
    std::this_thread::sleep_for(20ms);
  }
  return nullptr;
}

// The visible dialog of this process captioned `caption`, other than `not_this`.
HWND VisibleDialog(const std::wstring& caption, HWND not_this = nullptr) {
  struct Search {
    std::wstring caption;
    HWND not_this;
    HWND found = nullptr;
  } search{caption, not_this};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId() && window != s.not_this &&
            ::IsWindowVisible(window) && ClassOf(window) == L"#32770" &&
            ControlText(window) == s.caption) {
          s.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct Box {
  HWND window = nullptr;
  std::string text;
  bool yes_no = false;
  bool has_icon = false;
  HWND owner = nullptr;
};

// Presses the keys, as the operator's keyboard does, into the window in front.
void PressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (const WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// What reached the board's line since the test began: tests/wine_ports.py
// records it.
std::string Received() {
  const char* path = std::getenv("KORVANE_COM2_RECEIVED");
  if (path == nullptr) return {};
  const HANDLE file =
      ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

// What reached the board's line after `before`, once it holds `size` bytes
// or WaitFor gives up.
std::string ReceivedAfter(const std::string& before, std::size_t size) {
  std::string sent;
  WaitFor([&]() -> HWND {
    sent = Received().substr(before.size());
    return sent.size() >= size ? ::GetDesktopWindow() : nullptr;
  });
  return sent;
}

// The frame the console puts on a line for `text`, with the built font.
std::string FrameFor(const std::string& text, const ConsoleFiles& files) {
  auto wiring = std::make_shared<test::MemoryWiring>();
  wiring->devices = {"COM2"};
  test::RecordingSurface surface;
  surface.edit_text = text;
  CKorvaneDlg console(surface, {"COM1", "COM2"}, files, test::MemoryLinks(wiring));
  console.StartUp();
  if (console.OnSend() == SendOutcome::kStarted) console.FinishSend();
  return {wiring->written.begin(), wiring->written.end()};
}

// What a status line says before its figures: "已发送", "发送已停止", ...
std::string StatusKind(const std::string& status) { return status.substr(0, status.find("：")); }

// The pieces of a static's text between the line breaks the window added
// ("\r\n"; the text's own are "\n").
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(L"\r\n", start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::wstring::npos) return pieces;
    start = end + 2;
  }
}
// The lines the static draws: between any two breaks.
std::vector<std::wstring> DrawnLines(const std::wstring& text) {
  std::vector<std::wstring> lines(1);
  for (const wchar_t c : text) {
    if (c == L'\n') {
      lines.emplace_back();
    } else if (c != L'\r') {
      lines.back() += c;
    }
  }
  return lines;
}
// The text as the console said it: without the window's line breaks.
std::string Unwrapped(const std::wstring& text) {
  std::wstring plain;
  for (const std::wstring& piece : Lines(text)) plain += piece;
  return Utf8(plain);
}

// No line of `wrapped` breaks inside one of `words`.
void ExpectWordsUnbroken(const std::wstring& wrapped, std::initializer_list<std::string> words) {
  std::string joined;
  std::vector<std::size_t> breaks;
  for (const std::wstring& piece : Lines(wrapped)) {
    if (!joined.empty()) breaks.push_back(joined.size());
    joined += Utf8(piece);
  }
  for (const std::string& word : words) {
    for (std::size_t at = joined.find(word); at != std::string::npos;
         at = joined.find(word, at + 1)) {
      for (const std::size_t line_break : breaks) {
        EXPECT_FALSE(line_break > at && line_break < at + word.size())
            << word << " broken in " << Utf8(wrapped);
      }
    }
  }
}

// `wrapped`, `text` broken into lines in `dc`'s font for `width` pixels,
// breaks only where text/clauses.h allows, and each line fits.
void ExpectBrokenAtClauses(HDC dc, const std::string& text, const std::wstring& wrapped,
                           int width) {
  SCOPED_TRACE(text);
  // The offsets in `text` where a line may break: after a clause; inside
  // one too long to keep whole or too wide for a line at a word's edge;
  // between Chinese characters only in a word too wide for a line, and
  // anywhere else only in a run of Latin letters or quotes too wide for one.
  std::vector<std::size_t> allowed;
  std::size_t at = 0;
  for (const Clause& clause : SplitClauses(text)) {
    const std::string kept_end(clause.end == "\n" ? "" : clause.end);
    const auto wider = [&](std::size_t from, std::size_t to) {
      std::wstring stretch = Wide(std::string(clause.words.substr(from, to - from)) +
                                  (to == clause.words.size() ? kept_end : ""));
      stretch.erase(stretch.find_last_not_of(L' ') + 1);
      SIZE size{};
      ::GetTextExtentPoint32W(dc, stretch.c_str(), static_cast<int>(stretch.size()), &size);
      return size.cx > width;
    };
    const std::vector<InnerBreakPoint> breaks = InnerBreaks(clause.words);
    for (std::size_t i = 0; i < breaks.size(); ++i) {
      const InnerBreak rank = breaks[i].rank;
      std::size_t from = 0;
      std::size_t to = clause.words.size();
      for (std::size_t j = i; j-- > 0;) {
        if (breaks[j].rank < rank) {
          from = breaks[j].at;
          break;
        }
      }
      for (std::size_t j = i + 1; j < breaks.size(); ++j) {
        if (breaks[j].rank < rank) {
          to = breaks[j].at;
          break;
        }
      }
      const bool may =
          rank == InnerBreak::kWordEdge ? !clause.whole || wider(from, to) : wider(from, to);
      if (may) allowed.push_back(at + breaks[i].at);
    }
    at += clause.words.size() + clause.end.size();
    allowed.push_back(at);
  }
  std::string joined;
  for (const std::wstring& piece : Lines(wrapped)) {
    if (!joined.empty()) {
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), joined.size()), allowed.end())
          << "a line breaks before " << Utf8(piece);
    }
    joined += Utf8(piece);
  }
  for (const std::wstring& line : DrawnLines(wrapped)) {
    // A space at the line's end hangs past the edge.
    const std::size_t shown = line.find_last_not_of(L' ') + 1;
    RECT extent{0, 0, 0, 0};
    ::DrawTextW(dc, line.c_str(), static_cast<int>(shown), &extent,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_LE(extent.right, width) << Utf8(line);
  }
  if (!wrapped.empty() && wrapped.back() == L'\u2026') {
    joined.resize(joined.size() - std::string("…").size());
    EXPECT_EQ(text.rfind(joined, 0), 0U) << joined;
  } else {
    EXPECT_EQ(joined, text);
  }
}

// The static `control` shows `text` in lines broken at clauses, every line in
// view, and draws them as the window broke them. `wrapped` is its text, read
// once: a progress moves on between two reads.
void ExpectShownBrokenAtClauses(HWND control, const std::string& text,
                                const std::wstring& wrapped) {
  RECT client;
  ::GetClientRect(control, &client);
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  ExpectBrokenAtClauses(dc, text, wrapped, client.right);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  const auto lines = static_cast<int>(DrawnLines(wrapped).size());
  EXPECT_LE(lines * metrics.tmHeight, client.bottom) << Utf8(wrapped);
  // The control's own wrapping, which breaks anywhere, finds nothing more to break.
  RECT drawn = client;
  ::DrawTextW(dc, wrapped.c_str(), static_cast<int>(wrapped.size()), &drawn,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  EXPECT_EQ(drawn.bottom - drawn.top, lines * metrics.tmHeight) << Utf8(wrapped);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
}
void ExpectShownBrokenAtClauses(HWND control, const std::string& text) {
  ExpectShownBrokenAtClauses(control, text, ControlText(control));
}
// The same for whatever `control` shows now, as it shows it.
void ExpectShownBrokenAtClauses(HWND control) {
  const std::wstring wrapped = ControlText(control);
  ExpectShownBrokenAtClauses(control, Unwrapped(wrapped), wrapped);
}

// Enter means Exit: the dialog's default button is Exit and looks it, and
// the focus is in the edit box, where the next message is typed.
void ExpectExitIsTheDefaultButton(HWND console) {
  const auto default_id = ::SendMessageW(console, DM_GETDEFID, 0, 0);
  EXPECT_EQ(HIWORD(default_id), DC_HASDEFID);
  EXPECT_EQ(LOWORD(default_id), IDOK);
  const auto type = [&](int id) {
    return static_cast<DWORD>(::GetWindowLongW(::GetDlgItem(console, id), GWL_STYLE)) & BS_TYPEMASK;
  };
  EXPECT_EQ(type(IDOK), DWORD{BS_DEFPUSHBUTTON});
  for (const int id : {IDC_SEND, IDC_STOP, IDC_CLEAR, IDC_SAVE, IDC_DISPLAY}) {
    EXPECT_EQ(type(id), DWORD{BS_PUSHBUTTON}) << id;
  }
}

// A box of the console speaks in the window's font, no smaller, and is wide
// enough for its whole caption in the system's caption font.
void ExpectTheBoxReadsAsTheWindow(HWND box, HWND console) {
  const auto font_height = [](HWND window) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    return std::abs(font.lfHeight);
  };
  EXPECT_GE(font_height(::GetDlgItem(box, 0xFFFF)), font_height(console));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const HFONT caption_font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
  const HDC dc = ::GetDC(box);
  const HGDIOBJ old = ::SelectObject(dc, caption_font);
  const std::wstring caption = ControlText(box);
  SIZE caption_size{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &caption_size);
  ::SelectObject(dc, old);
  ::ReleaseDC(box, dc);
  ::DeleteObject(caption_font);
  RECT window;
  ::GetWindowRect(box, &window);
  EXPECT_GE(window.right - window.left, caption_size.cx + 2 * metrics.iCaptionWidth);
}

// The operator: waits for the windows the console shows and answers them.
class Operator {
 public:
  HWND Console() {
    if (console_ == nullptr) console_ = WaitFor([] { return VisibleDialog(kCaption); });
    return console_;
  }
  HWND Control(int id) { return ::GetDlgItem(Console(), id); }

  // The next message box, captioned with the program's name.
  Box NextBox() {
    Box box;
    box.window = WaitFor([] { return VisibleDialog(Win32ConsoleWindow::ApplicationTitle()); });
    if (box.window == nullptr) return box;
    // A message box's text is its static control 0xFFFF; its icon another static.
    box.text = Unwrapped(ControlText(::GetDlgItem(box.window, 0xFFFF)));
    box.yes_no = ::GetDlgItem(box.window, IDYES) != nullptr;
    // Its icon is a static of its own: 0x0014 on Windows, 0x0440 on wine.
    for (const int icon : {0x0014, 0x0440}) {
      const HWND control = ::GetDlgItem(box.window, icon);
      box.has_icon = box.has_icon || (control != nullptr && ::IsWindowVisible(control) &&
                                      ::SendMessageW(control, STM_GETICON, 0, 0) != 0);
    }
    box.owner = ::GetWindow(box.window, GW_OWNER);
    return box;
  }
  // Presses `button` of `box` and waits until the box has gone.
  void Press(const Box& box, int button) {
    if (box.window == nullptr) return;
    ::PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box.window, button)));
    WaitFor([&]() -> HWND { return ::IsWindow(box.window) ? nullptr : ::GetDesktopWindow(); });
  }
  // Answers the next box with `button`, and says what it said.
  Box Answer(int button) {
    Box box = NextBox();
    Press(box, button);
    return box;
  }
  void Click(int id) { ::PostMessageW(Control(id), BM_CLICK, 0, 0); }
  // Puts `utf8` in place of the edit box's text, as typing over it would.
  void Type(const std::string& utf8) {
    ::SendMessageW(Control(IDC_TEXT), EM_SETSEL, 0, -1);
    ::SendMessageW(Control(IDC_TEXT), EM_REPLACESEL, TRUE,
                   reinterpret_cast<LPARAM>(ToEditControl(utf8).c_str()));
  }
  void FocusOn(int id) {
    ::PostMessageW(Console(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
    WaitFor([&] { return Focus() == Control(id) ? Console() : nullptr; });
  }
  HWND Focus() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(Console(), nullptr), &info);
    return info.hwndFocus;
  }
  // Waits until the focus is on `id`, which the window may move there a
  // moment after a box has closed.
  HWND WaitForFocus(int id) {
    WaitFor([&] { return Focus() == Control(id) ? Console() : nullptr; });
    return Focus();
  }
  // Waits until a Send's frame goes out: the window has drawn all a Send
  // takes away, which it does one after another (the controls, Com2 last,
  // then the links, then the menu's entries).
  void WaitUntilSending() {
    WaitFor([&]() -> HWND {
      const HMENU menu = ::GetSystemMenu(Console(), FALSE);
      for (const int id : {IDC_COM2, IDC_PORT_SETTINGS_LINK, IDC_ABOUT_LINK}) {
        if (::IsWindowEnabled(Control(id))) return nullptr;
      }
      for (const UINT entry : {IDM_PORT_SETTINGS, IDM_ABOUTBOX}) {
        if ((::GetMenuState(menu, entry, MF_BYCOMMAND) & MF_GRAYED) == 0) return nullptr;
      }
      return Console();
    });
  }
  bool Sending() { return !::IsWindowEnabled(Control(IDC_SEND)); }
  // The status line, as the model said it.
  std::string Status() { return Unwrapped(ControlText(Control(IDC_PROGRESS_TEXT))); }
  bool Ended() { return !::IsWindow(console_); }

 private:
  HWND console_ = nullptr;
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    files_.font = ProgramFolder() + "/hg16d.dat";
    files_.installed_font.clear();
    files_.message = folder_ / "leddata.txt";
    files_.settings = folder_ / "korvane.ini";
    test::WriteFile(files_.message, "");
  }

  // Makes the window and its model, runs the start-up (before any dialog,
  // as in korvane.exe), then the window modally and `script` beside it;
  // returns what ended the run.
  INT_PTR Run(const std::function<void(Operator&)>& script, PortNames ports = {"COM1", "COM2"},
              const std::function<void(Win32ConsoleWindow&)>& prepare = {}) {
    Operator op;
    std::thread operator_thread([&] {
      script(op);
      // A run the script did not end is cancelled, so a failure cannot hang.
      if (const HWND console = VisibleDialog(kCaption)) {
        ::PostMessageW(console, WM_COMMAND, IDCANCEL, 0);
      }
    });
    Win32ConsoleWindow window(::GetModuleHandleW(nullptr));
    if (prepare) prepare(window);
    WindowModel model(window, std::move(ports), files_);
    // The quiet after an open is the console's own test's to look at.
    model.Console().SetLineTimes({.quiet_gap = {}, .paced = false});
    model.StartUp();
    const INT_PTR result = window.DoModal(model);
    operator_thread.join();
    return result;
  }

  test::TempDir folder_;
  ConsoleFiles files_;
};

TEST_F(WindowTest, OpensWithTheTemplatesControlsInOrder) {
  test::WriteFile(files_.message, "\xbb\xb6\xd3\xad");  // 欢迎
  Run([&](Operator& op) {
    const HWND console = op.Console();
    ASSERT_NE(console, nullptr);
    const auto style = static_cast<DWORD>(::GetWindowLongW(console, GWL_STYLE));
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              DWORD{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX});
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0U);
    EXPECT_TRUE(::GetWindowLongW(console, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    struct Expected {
      int id;
      const wchar_t* type;
      const wchar_t* text;
      RECT units;  // x, y, x + width, y + height
      DWORD style;
      bool tab_stop;
      bool group;
    };
    const Expected controls[] = {
        {IDOK, L"Button", L"Exit", {158, 153, 200, 167}, BS_DEFPUSHBUTTON, true, false},
        {-1, L"Static", L"Display Edit Window:", {24, 10, 109, 18}, SS_LEFT, false, true},
        {IDC_TEXT,
         L"Edit",
         L"欢迎",
         {23, 28, 141, 194},
         ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL,
         true,
         false},
        {IDC_SEND, L"Button", L"Send", {158, 101, 200, 115}, BS_PUSHBUTTON, true, false},
        {IDC_STOP, L"Button", L"Stop", {158, 127, 200, 141}, BS_PUSHBUTTON, true, false},
        {IDC_CLEAR, L"Button", L"Clear", {158, 28, 200, 42}, BS_PUSHBUTTON, true, false},
        {IDC_SAVE, L"Button", L"Save", {158, 77, 200, 91}, BS_PUSHBUTTON, true, false},
        {IDC_DISPLAY, L"Button", L"Display", {158, 53, 200, 67}, BS_PUSHBUTTON, true, false},
        {-1, L"Button", L"Select Serial Port", {211, 30, 291, 115}, BS_GROUPBOX, false, false},
        {IDC_COM1, L"Button", L"Com1", {218, 53, 259, 63}, BS_AUTORADIOBUTTON, false, true},
        {IDC_COM2, L"Button", L"Com2", {218, 77, 268, 91}, BS_AUTORADIOBUTTON, false, false},
    };
    HWND control = ::GetWindow(console, GW_CHILD);
    for (const Expected& expected : controls) {
      ASSERT_NE(control, nullptr);
      SCOPED_TRACE(Utf8(expected.text));
      EXPECT_EQ(::GetDlgCtrlID(control), expected.id);
      EXPECT_EQ(ClassOf(control), expected.type);
      EXPECT_EQ(ControlText(control), expected.text);
      const auto control_style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
      if (std::wstring(expected.type) == L"Button") {
        EXPECT_EQ(control_style & BS_TYPEMASK, expected.style);
      } else {
        EXPECT_EQ(control_style & expected.style, expected.style);
      }
      EXPECT_EQ((control_style & WS_TABSTOP) != 0, expected.tab_stop);
      EXPECT_EQ((control_style & WS_GROUP) != 0, expected.group);
      // The dialog manager maps the position and the size apart.
      RECT at{expected.units.left, expected.units.top, 0, 0};
      RECT size{0, 0, expected.units.right - expected.units.left,
                expected.units.bottom - expected.units.top};
      ::MapDialogRect(console, &at);
      ::MapDialogRect(console, &size);
      RECT shown;
      ::GetWindowRect(control, &shown);
      ::MapWindowPoints(nullptr, console, reinterpret_cast<POINT*>(&shown), 2);
      EXPECT_EQ(shown.left, at.left);
      EXPECT_EQ(shown.top, at.top);
      EXPECT_EQ(shown.right - shown.left, size.right);
      EXPECT_EQ(shown.bottom - shown.top, size.bottom);
      control = ::GetWindow(control, GW_HWNDNEXT);
    }
    // The edit box wraps its lines, leaves Enter to the dialog, and has a
    // border (drawn sunken by the dialog manager, which trades WS_BORDER for
    // WS_EX_CLIENTEDGE).
    const HWND edit = op.Control(IDC_TEXT);
    const auto edit_style = static_cast<DWORD>(::GetWindowLongW(edit, GWL_STYLE));
    EXPECT_EQ(edit_style & (ES_WANTRETURN | ES_AUTOHSCROLL | WS_HSCROLL), 0U);
    EXPECT_TRUE((edit_style & WS_BORDER) ||
                (::GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE));

    // The template's font: MS Sans Serif, 12 points.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(console, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    const HDC screen = ::GetDC(nullptr);
    EXPECT_EQ(font.lfHeight, -::MulDiv(12, ::GetDeviceCaps(screen, LOGPIXELSY), 72));
    ::ReleaseDC(nullptr, screen);

    // Tab stops in the template's order, from Exit, where the focus starts.
    EXPECT_EQ(op.Focus(), op.Control(IDOK));
    std::vector<int> tab_order;
    HWND stop = op.Control(IDOK);
    do {
      tab_order.push_back(::GetDlgCtrlID(stop));
      stop = ::GetNextDlgTabItem(console, stop, FALSE);
    } while (stop != op.Control(IDOK) && tab_order.size() < 20);
    EXPECT_EQ(tab_order, (std::vector<int>{IDOK, IDC_TEXT, IDC_SEND, IDC_STOP, IDC_CLEAR, IDC_SAVE,
                                           IDC_DISPLAY}));
    // The two radio buttons are one group, and Com2 is checked: COM2 opened.
    EXPECT_EQ(::GetNextDlgGroupItem(console, op.Control(IDC_COM1), FALSE), op.Control(IDC_COM2));
    EXPECT_EQ(::GetNextDlgGroupItem(console, op.Control(IDC_COM2), FALSE), op.Control(IDC_COM1));
    EXPECT_EQ(::IsDlgButtonChecked(console, IDC_COM1), BST_UNCHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(console, IDC_COM2), BST_CHECKED);
    // The port's state, in the port group: COM2 is open.
    EXPECT_EQ(Unwrapped(ControlText(op.Control(IDC_PORT_STATE))), msg::kPortOpen);

    // The About entry ends the system menu, after a separator.
    const HMENU menu = ::GetSystemMenu(console, FALSE);
    const int count = ::GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(::GetMenuItemID(menu, count - 1), UINT{IDM_ABOUTBOX});
    wchar_t about[64] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(count - 1), about, 64, MF_BYPOSITION);
    EXPECT_EQ(Utf8(about), msg::kAboutBoxMenu);
    EXPECT_TRUE(::GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
    // Before it, the port settings, after a separator of their own.
    EXPECT_EQ(::GetMenuItemID(menu, count - 3), UINT{IDM_PORT_SETTINGS});
    wchar_t settings[64] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(count - 3), settings, 64, MF_BYPOSITION);
    EXPECT_EQ(Utf8(settings), msg::kPortSettingsMenu);
    EXPECT_TRUE(::GetMenuState(menu, static_cast<UINT>(count - 4), MF_BYPOSITION) & MF_SEPARATOR);

    // Both icons are set, and minimised the window drags its large one.
    const auto big = ::SendMessageW(console, WM_GETICON, ICON_BIG, 0);
    EXPECT_NE(big, 0);
    EXPECT_NE(::SendMessageW(console, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(::SendMessageW(console, WM_QUERYDRAGICON, 0, 0), big);

    // Centred on the screen's work area.
    RECT window;
    ::GetWindowRect(console, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(console, MONITOR_DEFAULTTONEAREST), &monitor);
    EXPECT_NEAR(window.left + window.right, monitor.rcWork.left + monitor.rcWork.right, 2);
  });
}

TEST_F(WindowTest, SendPutsTheFramesOnTheLine) {
  const std::string before = Received();
  const std::string text = "欢迎光临\nKorvane ·";
  const std::string frame = FrameFor(text, files_);
  ASSERT_FALSE(frame.empty());
  const std::string sent_status = msg::SentStatus(frame.size(), 0);
  const INT_PTR ended = Run([&](Operator& op) {
    op.Type(text);
    const auto caret = ::SendMessageW(op.Control(IDC_TEXT), EM_GETSEL, 0, 0);
    op.Click(IDC_SEND);
    const Box ok = op.NextBox();
    EXPECT_EQ(ok.text, msg::kOk);
    EXPECT_EQ(ok.owner, op.Console());
    ExpectTheBoxReadsAsTheWindow(ok.window, op.Console());
    // The status line tells how the Send ended, not how it went.
    EXPECT_EQ(StatusKind(op.Status()), StatusKind(sent_status)) << op.Status();
    EXPECT_EQ(op.Status().find("还需"), std::string::npos) << op.Status();
    op.Press(ok, IDOK);
    // Send is no longer the default button once the frame has gone: the
    // focus is in the edit box, and Enter means Exit again.
    EXPECT_EQ(op.WaitForFocus(IDC_TEXT), op.Control(IDC_TEXT));
    ExpectExitIsTheDefaultButton(op.Console());
    // The caret is where the typing left it, not the whole text selected.
    const auto selection = [&] { return ::SendMessageW(op.Control(IDC_TEXT), EM_GETSEL, 0, 0); };
    WaitFor([&] { return selection() == caret ? op.Console() : nullptr; });
    EXPECT_EQ(selection(), caret);
    EXPECT_EQ(StatusKind(op.Status()), StatusKind(sent_status)) << op.Status();
    // A second Send after the first, from the same window.
    op.Click(IDC_SEND);
    EXPECT_EQ(op.Answer(IDOK).text, msg::kOk);
    EXPECT_EQ(op.WaitForFocus(IDC_TEXT), op.Control(IDC_TEXT));
    ExpectExitIsTheDefaultButton(op.Console());
    ::SetForegroundWindow(op.Console());
    PressKeys({VK_RETURN});
    EXPECT_EQ(op.Answer(IDNO).text, msg::kConfirmExit);
    // An edit leaves the outcome behind: it no longer describes the text.
    op.Type("再见");
    EXPECT_EQ(op.Status(), "");
    EXPECT_EQ(::SendMessageW(op.Control(IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0), 0);
    // Exit asks first; No keeps the window.
    op.Click(IDOK);
    const Box question = op.Answer(IDNO);
    EXPECT_TRUE(question.yes_no);
    EXPECT_EQ(question.text, msg::kConfirmExit);
    EXPECT_FALSE(op.Ended());
    op.Click(IDOK);
    op.Answer(IDYES);
  });
  EXPECT_EQ(ended, IDOK);
  const std::string sent = ReceivedAfter(before, 2 * frame.size());
  EXPECT_EQ(sent, frame + frame);
}

TEST_F(WindowTest, StopEndsASendTheLineHoldsUp) {
  // COM3's pseudo-terminal is never read: the frame stays in the window's
  // Send until Stop, and the window goes on meanwhile.
  Run(
      [&](Operator& op) {
        EXPECT_EQ(::IsDlgButtonChecked(op.Console(), IDC_COM2), BST_CHECKED);
        std::string text;
        for (int i = 0; i < 200; ++i) text += "显示屏";
        op.Type(text);
        op.Click(IDC_SEND);
        op.WaitUntilSending();
        for (const int id : {IDC_SEND, IDC_CLEAR, IDC_SAVE, IDC_DISPLAY, IDC_COM1, IDC_COM2}) {
          EXPECT_FALSE(::IsWindowEnabled(op.Control(id))) << id;
        }
        EXPECT_TRUE(::IsWindowEnabled(op.Control(IDC_STOP)));
        EXPECT_TRUE(::IsWindowEnabled(op.Control(IDOK)));
        // The focus left the disabled Send for Stop.
        EXPECT_EQ(op.Focus(), op.Control(IDC_STOP));
        // The menu's own entries are not offered meanwhile.
        const HMENU menu = ::GetSystemMenu(op.Console(), FALSE);
        for (const int link : {IDC_PORT_SETTINGS_LINK, IDC_ABOUT_LINK}) {
          EXPECT_FALSE(::IsWindowEnabled(op.Control(link))) << link;
        }
        for (const UINT entry : {IDM_PORT_SETTINGS, IDM_ABOUTBOX}) {
          EXPECT_TRUE(::GetMenuState(menu, entry, MF_BYCOMMAND) & MF_GRAYED) << entry;
        }
        const auto total = ::SendMessageW(op.Control(IDC_PROGRESS_BAR), PBM_GETRANGE, FALSE, 0);
        EXPECT_GT(total, 1200);
        WaitFor([&] {
          return ControlText(op.Control(IDC_PROGRESS_TEXT)).empty() ? nullptr : op.Console();
        });
        EXPECT_FALSE(ControlText(op.Control(IDC_PROGRESS_TEXT)).empty());
        EXPECT_EQ(StatusKind(op.Status()), StatusKind(msg::SendProgress(1, 1, 0, 0, 0, 0)));
        ExpectShownBrokenAtClauses(op.Control(IDC_PROGRESS_TEXT));
        op.Click(IDC_STOP);
        const Box stopped = op.Answer(IDOK);
        EXPECT_EQ(stopped.text.rfind(msg::kSendStopped, 0), 0U) << stopped.text;
        EXPECT_TRUE(::IsWindowEnabled(op.Control(IDC_SEND)));
        // The focus goes back as after every Send: from Send, where the
        // click left it, to the edit box.
        EXPECT_EQ(op.WaitForFocus(IDC_TEXT), op.Control(IDC_TEXT));
        ExpectExitIsTheDefaultButton(op.Console());
        EXPECT_EQ(StatusKind(op.Status()), StatusKind(msg::StoppedStatus(0, 0))) << op.Status();
        // Too long for a line of the corner: it wraps, after its colon.
        EXPECT_GE(Lines(ControlText(op.Control(IDC_PROGRESS_TEXT))).size(), 2U);
        ExpectShownBrokenAtClauses(op.Control(IDC_PROGRESS_TEXT));
        for (const int link : {IDC_PORT_SETTINGS_LINK, IDC_ABOUT_LINK}) {
          EXPECT_TRUE(::IsWindowEnabled(op.Control(link))) << link;
        }
        for (const UINT entry : {IDM_PORT_SETTINGS, IDM_ABOUTBOX}) {
          EXPECT_FALSE(::GetMenuState(menu, entry, MF_BYCOMMAND) & MF_GRAYED) << entry;
        }
      },
      {"COM1", "COM3"});
}

// A text whose frame takes the line a few seconds: long enough to act on
// the window while it goes out.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "显示屏";
  return text;
}

TEST_F(WindowTest, ExitDuringASendAnsweredNoLeavesTheFrameWhole) {
  const std::string before = Received();
  const std::string text = LongText();
  Run([&](Operator& op) {
    op.Type(text);
    op.Click(IDC_SEND);
    op.WaitUntilSending();
    op.Click(IDOK);
    const Box question = op.NextBox();
    EXPECT_EQ(question.text, msg::kConfirmExit);
    // Asked while the frame went out, and it goes on meanwhile.
    EXPECT_TRUE(op.Sending());
    op.Press(question, IDNO);
    EXPECT_EQ(op.Answer(IDOK).text, msg::kOk);
    EXPECT_FALSE(op.Ended());
  });
  const std::string frame = FrameFor(text, files_);
  const std::string sent = ReceivedAfter(before, frame.size());
  EXPECT_EQ(sent.size(), frame.size());
  EXPECT_TRUE(sent == frame);
}

TEST_F(WindowTest, EscAndTheCloseBoxDuringASendStopItAndEndTheProgram) {
  // COM3's line is never read: the frame is still going out when the key
  // or the close box comes.
  const struct {
    const char* name;
    std::function<void(Operator&)> act;
  } cases[] = {
      {"Esc",
       [](Operator& op) {
         ::SetForegroundWindow(op.Console());
         PressKeys({VK_ESCAPE});
       }},
      {"the close box", [](Operator& op) { ::PostMessageW(op.Console(), WM_CLOSE, 0, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const INT_PTR ended = Run(
        [&](Operator& op) {
          op.Type(LongText());
          op.Click(IDC_SEND);
          op.WaitUntilSending();
          c.act(op);
          // No question: the frame stops, its box says how far it got, and
          // the program ends.
          const Box stopped = op.Answer(IDOK);
          EXPECT_EQ(stopped.text.rfind(msg::kSendStopped, 0), 0U) << stopped.text;
          WaitFor([&]() -> HWND { return op.Ended() ? ::GetDesktopWindow() : nullptr; });
          EXPECT_TRUE(op.Ended());
        },
        {"COM1", "COM3"});
    EXPECT_EQ(ended, IDCANCEL);
  }
}

TEST_F(WindowTest, HelpKeyOpensThePageBesideTheProgram) {
  const std::string page = ProgramFolder() + "\\" + ProgramTitle() + ".html";
  test::WriteFile(page, "<html></html>");
  std::vector<std::wstring> opened;  // the window's thread's, until the run ends
  std::atomic<bool> shown{false};
  Run(
      [&](Operator& op) {
        ::SetForegroundWindow(op.Console());
        PressKeys({VK_F1});
        WaitFor([&] { return shown ? op.Console() : nullptr; });
      },
      {"COM1", "COM2"},
      [&](Win32ConsoleWindow& window) {
        window.SetHelpOpener([&](const std::wstring& path) {
          opened.push_back(path);
          shown = true;
          return true;
        });
      });
  std::filesystem::remove(page);
  // Named with the system's own separators.
  EXPECT_EQ(opened, std::vector<std::wstring>{Wide(page)});
}

TEST_F(WindowTest, HelpKeyOpensThePageNamedAfterTheProgram) {
  Run([&](Operator& op) {
    ::SetForegroundWindow(op.Console());
    PressKeys({VK_F1});
    // The test program has no page of its own beside it: the box names it.
    const Box missing = op.Answer(IDOK);
    EXPECT_EQ(missing.text.rfind(msg::kHelpNotShown, 0), 0U) << missing.text;
    EXPECT_NE(missing.text.find(korvane::ProgramTitle() + ".html"), std::string::npos)
        << missing.text;
    // Where it was looked for, with Windows' separators, and why it did not open.
    EXPECT_EQ(missing.text,
              msg::HelpNotShown(korvane::ProgramFolder() + "\\" + korvane::ProgramTitle() + ".html",
                                msg::kHelpPageMissing));
  });
}

TEST_F(WindowTest, KeysReachTheDefaultButtonAndCancel) {
  // Enter right after the window opens, on Exit: the exit question.
  EXPECT_EQ(Run([&](Operator& op) {
              ::SetForegroundWindow(op.Console());
              PressKeys({VK_RETURN});
              const Box question = op.Answer(IDNO);
              EXPECT_EQ(question.text, msg::kConfirmExit);
              // Answered no, the typing goes on: the focus is in the edit box.
              EXPECT_EQ(op.WaitForFocus(IDC_TEXT), op.Control(IDC_TEXT));
              ExpectExitIsTheDefaultButton(op.Console());
              // Enter in the edit box is Exit too, and types nothing.
              op.FocusOn(IDC_TEXT);
              PressKeys({'A'});
              PressKeys({VK_RETURN});
              EXPECT_EQ(op.Answer(IDNO).text, msg::kConfirmExit);
              // Ctrl+Enter types the line break (after the text, which the
              // dialog selects as the focus comes to the box).
              op.FocusOn(IDC_TEXT);
              PressKeys({VK_END});
              PressKeys({VK_CONTROL, VK_RETURN});
              PressKeys({'B'});
              WaitFor([&] {
                return ControlText(op.Control(IDC_TEXT)).size() >= 4 ? op.Console() : nullptr;
              });
              EXPECT_EQ(ControlText(op.Control(IDC_TEXT)), L"a\r\nb");
              // Esc ends the run at once, without a question.
              PressKeys({VK_ESCAPE});
              WaitFor([&]() -> HWND { return op.Ended() ? ::GetDesktopWindow() : nullptr; });
            }),
            IDCANCEL);
}

// The radio buttons and the links are no tab stops: Alt with each one's key
// does what its click does, over whichever control has the focus.
TEST_F(WindowTest, AltKeysReachTheRadioButtonsAndTheLinks) {
  const std::string before = Received();
  const std::string frame = FrameFor("", files_);
  ASSERT_FALSE(frame.empty());
  struct Case {
    WORD key;
    int checked;         // the radio button checked after it, or 0: as it was
    const char* box;     // how the message it brings up begins, or none
    std::wstring opens;  // the caption of the box it opens, or none
  };
  const Case cases[] = {
      {'1', IDC_COM1, msg::kCom1DoesNotOpen, L""},  // COM1 leads nowhere
      {'2', IDC_COM2, nullptr, L""},
      {'P', 0, nullptr, Wide(msg::kPortSettingsTitle)},
      {'A', 0, nullptr, L"About Korvane"},
  };
  Run([&](Operator& op) {
    for (const int focus : {IDOK, IDC_TEXT}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)) + " over " + std::to_string(focus));
        op.FocusOn(focus);
        ::SetForegroundWindow(op.Console());
        PressKeys({VK_MENU, c.key});
        if (c.box != nullptr) {
          const Box box = op.Answer(IDOK);
          EXPECT_EQ(box.text.rfind(c.box, 0), 0U) << box.text;
        }
        if (!c.opens.empty()) {
          const HWND box = WaitFor([&] { return VisibleDialog(c.opens); });
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(::GetWindow(box, GW_OWNER), op.Console());
          ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
          WaitFor([&]() -> HWND { return ::IsWindow(box) ? nullptr : op.Console(); });
        }
        if (c.checked != 0) {
          WaitFor([&] {
            return ::IsDlgButtonChecked(op.Console(), c.checked) ? op.Console() : nullptr;
          });
          EXPECT_EQ(::IsDlgButtonChecked(op.Console(), c.checked), BST_CHECKED);
        }
        // Nothing typed into the edit box, no other box up.
        EXPECT_EQ(ControlText(op.Control(IDC_TEXT)), L"");
      }
    }
    // Alt+2 came last of the radio buttons: the Send goes out on COM2.
    op.Click(IDC_SEND);
    EXPECT_EQ(op.Answer(IDOK).text, msg::kOk);
    EXPECT_FALSE(op.Ended());
  });
  EXPECT_EQ(ReceivedAfter(before, frame.size()), frame);
}

// Each control and link tells in a tooltip what it does, under the board's
// English caption; the keys of those Tab does not reach are in their tips.
TEST_F(WindowTest, ToolTipsExplainEachControlAndLink) {
  const std::pair<int, WindowItem> rows[] = {
      {IDOK, Control::kExit},
      {IDC_TEXT, Control::kText},
      {IDC_SEND, Control::kSend},
      {IDC_STOP, Control::kStop},
      {IDC_CLEAR, Control::kClear},
      {IDC_SAVE, Control::kSave},
      {IDC_DISPLAY, Control::kDisplay},
      {IDC_COM1, Control::kCom1},
      {IDC_COM2, Control::kCom2},
      {IDC_PORT_SETTINGS_LINK, MenuEntry::kPortSettings},
      {IDC_ABOUT_LINK, MenuEntry::kAbout},
  };
  ASSERT_EQ(std::size(rows), ITEM_HELP.size());
  Run([&](Operator& op) {
    const HWND console = op.Console();
    struct Search {
      HWND owner;
      HWND found;
    } search{console, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto& search = *reinterpret_cast<Search*>(param);
          if (ClassOf(window) != TOOLTIPS_CLASSW || ::GetWindow(window, GW_OWNER) != search.owner) {
            return TRUE;
          }
          search.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    ASSERT_NE(search.found, nullptr);
    for (const auto& row : rows) {
      const int id = row.first;
      const WindowItem& item = row.second;
      SCOPED_TRACE(id);
      const auto help = std::find_if(ITEM_HELP.begin(), ITEM_HELP.end(),
                                     [&](const ItemHelp& h) { return h.item == item; });
      ASSERT_NE(help, ITEM_HELP.end());
      std::array<wchar_t, 512> text{};
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = console;
      tool.uId = reinterpret_cast<UINT_PTR>(op.Control(id));
      tool.lpszText = text.data();
      ::SendMessageW(search.found, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
      EXPECT_EQ(Utf8(text.data()), ToolTip(*help));
    }
    EXPECT_EQ(Utf8(ControlText(op.Control(IDC_COM2))), "Com2");
  });
}

// Clear and Display replace the text as typing over it would: Ctrl+Z in the
// edit box brings back what they replaced.
TEST_F(WindowTest, CtrlZBringsBackWhatClearAndDisplayReplaced) {
  test::WriteFile(files_.message, "saved");
  const std::pair<int, std::wstring> cases[] = {{IDC_CLEAR, L""}, {IDC_DISPLAY, L"saved"}};
  Run([&](Operator& op) {
    const auto text_is = [&](const std::wstring& text) {
      WaitFor([&] { return ControlText(op.Control(IDC_TEXT)) == text ? op.Console() : nullptr; });
      return ControlText(op.Control(IDC_TEXT)) == text;
    };
    EXPECT_TRUE(text_is(L"saved"));
    for (const auto& [id, replaced] : cases) {
      SCOPED_TRACE(id);
      op.Type("typed");
      op.Click(id);
      EXPECT_TRUE(text_is(replaced));
      op.FocusOn(IDC_TEXT);
      ::SetForegroundWindow(op.Console());
      PressKeys({VK_CONTROL, 'Z'});
      EXPECT_TRUE(text_is(L"typed"));
    }
    EXPECT_FALSE(op.Ended());
  });
}

TEST_F(WindowTest, StartUpMessagesComeBeforeTheWindow) {
  // Neither port opens and leddata.txt is missing: the port's message comes
  // before the window, the file's as the window opens, over it.
  std::filesystem::remove(files_.message);
  const INT_PTR ended = Run(
      [&](Operator& op) {
        const Box ports = op.NextBox();
        EXPECT_EQ(VisibleDialog(kCaption), nullptr);
        EXPECT_EQ(ports.owner, nullptr);
        EXPECT_FALSE(ports.has_icon);  // the console's own box
        EXPECT_EQ(ports.text.rfind(msg::kNeitherPortOpens, 0), 0U) << ports.text;
        // The second line: how to choose the port in this window.
        EXPECT_NE(ports.text.find(std::string("\n") + msg::kChoosePortInWindow + "\n"),
                  std::string::npos)
            << ports.text;
        ExpectShownBrokenAtClauses(::GetDlgItem(ports.window, 0xFFFF), ports.text);
        op.Press(ports, IDOK);
        const Box missing = op.Answer(IDOK);
        EXPECT_EQ(missing.text.rfind(msg::kMessageNotFound, 0), 0U) << missing.text;
        EXPECT_TRUE(missing.has_icon);  // the application's box
        EXPECT_EQ(ControlText(op.Control(IDC_TEXT)), L"");
        EXPECT_EQ(::IsDlgButtonChecked(op.Console(), IDC_COM1), BST_UNCHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(op.Console(), IDC_COM2), BST_UNCHECKED);
        EXPECT_EQ(Unwrapped(ControlText(op.Control(IDC_PORT_STATE))),
                  msg::PortState(msg::kPortNotOpen, msg::kPortNotChosen));
        // Send with no port says so.
        op.Type("A");
        op.Click(IDC_SEND);
        EXPECT_EQ(op.Answer(IDOK).text, msg::kNoPortNotSent);
        ::PostMessageW(op.Console(), WM_CLOSE, 0, 0);
      },
      {"COM4", "COM1"});
  EXPECT_EQ(ended, IDCANCEL);
}

TEST_F(WindowTest, RefusesACharacterGb2312Lacks) {
  const std::string before = Received();
  Run([&](Operator& op) {
    op.Type("A€B");
    // The preview names the problem under the strip.
    WaitFor([&] {
      return Utf8(ControlText(op.Control(IDC_PREVIEW_FIGURES))).find("€") != std::string::npos
                 ? op.Console()
                 : nullptr;
    });
    EXPECT_NE(Utf8(ControlText(op.Control(IDC_PREVIEW_FIGURES))).find("€"), std::string::npos);
    // A long account of the problem, wrapped at its clauses.
    const std::string problem = msg::UnmappableCharacter("€", U'\u20ac', 2, msg::Refusing::kSend);
    EXPECT_GE(Lines(ControlText(op.Control(IDC_PREVIEW_FIGURES))).size(), 2U);
    ExpectShownBrokenAtClauses(op.Control(IDC_PREVIEW_FIGURES), problem);
    ExpectWordsUnbroken(ControlText(op.Control(IDC_PREVIEW_FIGURES)), {"GB2312", "字符"});
    // The edit box marks it in red where it stands, and the caret stays
    // after the text, where the typing left it.
    const HWND edit = op.Control(IDC_TEXT);
    const auto selection = ::SendMessageW(edit, EM_GETSEL, 0, 0);
    const auto marked = [&] {
      ::UpdateWindow(edit);
      const LRESULT at = ::SendMessageW(edit, EM_POSFROMCHAR, 1, 0);
      const LRESULT after = ::SendMessageW(edit, EM_POSFROMCHAR, 2, 0);
      const int x = static_cast<short>(LOWORD(at)), y = static_cast<short>(HIWORD(at));
      const int middle = (x + static_cast<short>(LOWORD(after))) / 2;
      const HDC dc = ::GetDC(edit);
      const bool red = ::GetPixel(dc, x - 2, y + 3) == RGB(0xc0, 0, 0) &&
                       ::GetPixel(dc, middle, y) == RGB(0xc0, 0, 0);
      ::ReleaseDC(edit, dc);
      return red;
    };
    EXPECT_TRUE(marked());
    EXPECT_EQ(::SendMessageW(edit, EM_GETSEL, 0, 0), selection);
    EXPECT_EQ(LOWORD(selection), 3);
    op.Click(IDC_SEND);
    const Box refused = op.Answer(IDOK);
    EXPECT_NE(refused.text.find("€"), std::string::npos) << refused.text;
    // Typed away, the character takes its mark with it.
    op.Type("A\nB");
    WaitFor([&] {
      return Utf8(ControlText(op.Control(IDC_PREVIEW_FIGURES))).find("€") == std::string::npos
                 ? op.Console()
                 : nullptr;
    });
    EXPECT_FALSE(marked());
  });
  EXPECT_EQ(Received(), before);
}

// The red frame is around the character at fault and no more: one beyond
// the BMP is two UTF-16 units and one character drawn, and the frame leaves
// the character after it clear.
TEST_F(WindowTest, MarksTheCharacterAtFaultAlone) {
  for (const char* character : {"€", "😀"}) {
    SCOPED_TRACE(character);
    Run([&](Operator& op) {
      op.Type(std::string("A") + character + "BB");
      WaitFor([&] {
        return Utf8(ControlText(op.Control(IDC_PREVIEW_FIGURES))).find(character) !=
                       std::string::npos
                   ? op.Console()
                   : nullptr;
      });
      const HWND edit = op.Control(IDC_TEXT);
      ::UpdateWindow(edit);
      const auto x_of = [&](WPARAM unit) {
        return static_cast<short>(LOWORD(::SendMessageW(edit, EM_POSFROMCHAR, unit, 0)));
      };
      const std::size_t units = Wide(character).size();
      const int y = static_cast<short>(HIWORD(::SendMessageW(edit, EM_POSFROMCHAR, 1, 0)));
      const int start = x_of(1), next = x_of(1 + units), after = x_of(2 + units);
      const HDC dc = ::GetDC(edit);
      const auto red = [&](int x) { return ::GetPixel(dc, x, y) == RGB(0xc0, 0, 0); };
      EXPECT_TRUE(red(start - 2));
      EXPECT_TRUE(red((start + next) / 2));
      EXPECT_TRUE(red(next + 1));
      EXPECT_FALSE(red((next + after) / 2)) << start << " " << next << " " << after;
      ::ReleaseDC(edit, dc);
    });
  }
}

TEST_F(WindowTest, SystemMenuOpensTheAboutBox) {
  Run([&](Operator& op) {
    // The system keeps the command's low four bits for itself.
    ::PostMessageW(op.Console(), WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
    const HWND about = WaitFor([] { return VisibleDialog(L"About Korvane"); });
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(::GetWindow(about, GW_OWNER), op.Console());
    RECT box;
    RECT console;
    ::GetWindowRect(about, &box);
    ::GetWindowRect(op.Console(), &console);
    EXPECT_NEAR(box.left + box.right, console.left + console.right, 2);
    EXPECT_EQ(ControlText(::GetDlgItem(about, IDOK)), L"Ok");
    ::PostMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    WaitFor([&]() -> HWND { return ::IsWindow(about) ? nullptr : op.Console(); });
    EXPECT_FALSE(::IsWindow(about));
    EXPECT_FALSE(op.Ended());
  });
}

// The window menu's entries are also in view: links in the template's empty
// corner, clear of its controls, that a click opens as the menu does.
TEST_F(WindowTest, LinksOpenThePortSettingsAndTheAboutBox) {
  Run([&](Operator& op) {
    const HWND console = op.Console();
    ASSERT_NE(console, nullptr);
    const auto client_rect = [&](HWND control) {
      RECT rect;
      ::GetWindowRect(control, &rect);
      ::MapWindowPoints(nullptr, console, reinterpret_cast<POINT*>(&rect), 2);
      return rect;
    };
    RECT client;
    ::GetClientRect(console, &client);
    struct Link {
      int id;
      const char* text;
      std::wstring opens;
    };
    for (const Link& link :
         {Link{IDC_PORT_SETTINGS_LINK, msg::kPortSettingsMenu, Wide(msg::kPortSettingsTitle)},
          Link{IDC_ABOUT_LINK, msg::kAboutBoxMenu, L"About Korvane"}}) {
      SCOPED_TRACE(link.text);
      const HWND control = op.Control(link.id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(Utf8(ControlText(control)), link.text);
      EXPECT_TRUE(::IsWindowVisible(control) && ::IsWindowEnabled(control));
      EXPECT_FALSE(::GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP);
      const RECT at = client_rect(control);
      RECT inside;
      EXPECT_TRUE(::IntersectRect(&inside, &at, &client) && ::EqualRect(&inside, &at));
      // Clear of every other control, the template's and the added ones.
      for (HWND other = ::GetWindow(console, GW_CHILD); other != nullptr;
           other = ::GetWindow(other, GW_HWNDNEXT)) {
        const RECT other_at = client_rect(other);
        RECT overlap;
        if (other != control && ::IsWindowVisible(other) && ClassOf(other) != L"Button") {
          EXPECT_FALSE(::IntersectRect(&overlap, &at, &other_at)) << ::GetDlgCtrlID(other);
        }
      }
      // The text fits the link.
      const HDC dc = ::GetDC(control);
      const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
      const HGDIOBJ old = ::SelectObject(dc, font);
      SIZE extent{};
      const std::wstring text = ControlText(control);
      ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      ::SelectObject(dc, old);
      ::ReleaseDC(control, dc);
      EXPECT_LE(extent.cx, at.right - at.left);

      const HWND focus = op.Focus();
      ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
      ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
      const HWND box = WaitFor([&] { return VisibleDialog(link.opens); });
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(::GetWindow(box, GW_OWNER), console);
      ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      WaitFor([&]() -> HWND { return ::IsWindow(box) ? nullptr : console; });
      EXPECT_FALSE(::IsWindow(box));
      EXPECT_EQ(op.WaitForFocus(::GetDlgCtrlID(focus)), focus);
    }
    EXPECT_FALSE(op.Ended());
  });
}

TEST_F(WindowTest, PortSettingsGiveComTwoAnotherPort) {
  // Com2 starts on COM3, whose line nobody reads; the box leads it to COM2,
  // the board's line, and the next Send goes there.
  const std::string before = Received();
  Run(
      [&](Operator& op) {
        ::PostMessageW(op.Console(), WM_SYSCOMMAND, IDM_PORT_SETTINGS, 0);
        const HWND box = WaitFor([] { return VisibleDialog(Wide(msg::kPortSettingsTitle)); });
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(::GetWindow(box, GW_OWNER), op.Console());
        // Each shows the port in use, by the system's name for it where the
        // system lists it.
        EXPECT_EQ(ControlText(::GetDlgItem(box, IDC_PORT_COM1)).rfind(L"COM1", 0), 0U);
        const HWND com2 = ::GetDlgItem(box, IDC_PORT_COM2);
        EXPECT_EQ(ControlText(com2).rfind(L"COM3", 0), 0U);
        ::SetWindowTextW(com2, L" COM2 ");
        ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        WaitFor([&]() -> HWND { return ::IsWindow(box) ? nullptr : op.Console(); });
        EXPECT_FALSE(::IsWindow(box));
        op.Type("A");
        op.Click(IDC_SEND);
        EXPECT_EQ(op.Answer(IDOK).text, msg::kOk);
      },
      {"COM1", "COM3"});
  EXPECT_NE(test::ReadFile(files_.settings).find("Com2=COM2"), std::string::npos)
      << test::ReadFile(files_.settings);
  const std::string frame = FrameFor("A", files_);
  const std::string sent = ReceivedAfter(before, frame.size());
  EXPECT_EQ(sent, frame);
}

// Com2 made a group in the box: a row added for COM2 beside COM3, another
// added and removed again. The frame goes to both lines, and the box shows
// the group again a line a row.
TEST_F(WindowTest, PortSettingsMakeAGroupOfLines) {
  const std::string before = Received();
  constexpr int kSecondRow = IDC_PORT_ROWS + 64 + 2;  // Com2's rows 2 and 3
  constexpr int kThirdRow = kSecondRow + 2;
  const auto open_box = [](Operator& op) {
    ::PostMessageW(op.Console(), WM_SYSCOMMAND, IDM_PORT_SETTINGS, 0);
    return WaitFor([] { return VisibleDialog(Wide(msg::kPortSettingsTitle)); });
  };
  const auto click = [](HWND box, int id) {
    ::SendMessageW(::GetDlgItem(box, id), BM_CLICK, 0, 0);
  };
  Run(
      [&](Operator& op) {
        const HWND box = open_box(op);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(box, IDC_PORT_COM2_REMOVE)));
        RECT small{};
        ::GetWindowRect(box, &small);
        click(box, IDC_PORT_COM2_ADD);
        click(box, IDC_PORT_COM2_ADD);
        ASSERT_NE(::GetDlgItem(box, kThirdRow), nullptr);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(box, IDC_PORT_COM2_REMOVE)));
        RECT tall{};
        ::GetWindowRect(box, &tall);
        EXPECT_GT(tall.bottom - tall.top, small.bottom - small.top);
        ::SetWindowTextW(::GetDlgItem(box, kSecondRow), L"COM9");
        ::SetWindowTextW(::GetDlgItem(box, kThirdRow), L"COM2");
        click(box, kSecondRow + 1);  // COM9's row goes, COM2's moves up
        EXPECT_EQ(::GetDlgItem(box, kThirdRow), nullptr);
        EXPECT_EQ(ControlText(::GetDlgItem(box, kSecondRow)), L"COM2");
        ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        WaitFor([&]() -> HWND { return ::IsWindow(box) ? nullptr : op.Console(); });
        EXPECT_FALSE(::IsWindow(box));
        op.Type("A");
        op.Click(IDC_SEND);
        EXPECT_EQ(op.Answer(IDOK).text, msg::kOk);

        const HWND again = open_box(op);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(ControlText(::GetDlgItem(again, IDC_PORT_COM2)).rfind(L"COM3", 0), 0U);
        EXPECT_EQ(ControlText(::GetDlgItem(again, kSecondRow)).rfind(L"COM2", 0), 0U);
        EXPECT_EQ(::GetDlgItem(again, kThirdRow), nullptr);
        ::PostMessageW(::GetDlgItem(again, IDCANCEL), BM_CLICK, 0, 0);
        WaitFor([&]() -> HWND { return ::IsWindow(again) ? nullptr : op.Console(); });
      },
      {"COM1", "COM3"});
  EXPECT_NE(test::ReadFile(files_.settings).find("Com2=COM3, COM2"), std::string::npos)
      << test::ReadFile(files_.settings);
  const std::string frame = FrameFor("A", files_);
  const std::string sent = ReceivedAfter(before, frame.size());
  EXPECT_EQ(sent, frame);
}

// The box's rows follow the model's cap: the add button is disabled at it, a
// remove enables it again, and the focus is on the row each click leaves.
TEST_F(WindowTest, PortSettingsFollowTheSharedCap) {
  const auto row = [](HWND box, std::size_t row) {  // Com1's, counted from 0
    return ::GetDlgItem(box, IDC_PORT_ROWS + 2 * static_cast<int>(row));
  };
  Run(
      [&](Operator& op) {
        ::PostMessageW(op.Console(), WM_SYSCOMMAND, IDM_PORT_SETTINGS, 0);
        const HWND box = WaitFor([] { return VisibleDialog(Wide(msg::kPortSettingsTitle)); });
        ASSERT_NE(box, nullptr);
        const HWND add = ::GetDlgItem(box, IDC_PORT_COM1_ADD);
        for (std::size_t i = 0; i < 2 * PORT_GROUP_MAX_ROWS && ::IsWindowEnabled(add); ++i) {
          ::SendMessageW(add, BM_CLICK, 0, 0);
        }
        std::size_t rows = 1;
        while (row(box, rows) != nullptr) ++rows;
        EXPECT_EQ(rows, PORT_GROUP_MAX_ROWS);
        EXPECT_FALSE(::IsWindowEnabled(add));
        const HWND last = row(box, rows - 1);
        EXPECT_TRUE(op.Focus() == last || ::IsChild(last, op.Focus()));
        ::SendMessageW(::GetDlgItem(box, IDC_PORT_ROWS + 2 + 1), BM_CLICK, 0, 0);  // row 2's remove
        EXPECT_TRUE(::IsWindowEnabled(add));
        EXPECT_EQ(row(box, rows - 1), nullptr);
        const HWND new_last = row(box, rows - 2);
        EXPECT_TRUE(op.Focus() == new_last || ::IsChild(new_last, op.Focus()));
        ::PostMessageW(::GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
        WaitFor([&]() -> HWND { return ::IsWindow(box) ? nullptr : op.Console(); });
      },
      {"COM1", "COM3"});
}

// The child run of WindowSize: the window at the DPI the prefix gave this
// process, its size written to the file KORVANE_MEASURE_WINDOW names. The
// controls made at run time are in the client area, clear of one another
// and of the template's.
class WindowSizeChild : public WindowTest {};

TEST_F(WindowSizeChild, WritesTheWindowsSize) {
  const char* out = std::getenv("KORVANE_MEASURE_WINDOW");
  if (out == nullptr) GTEST_SKIP() << "run by WindowSize only";
  Run([&](Operator& op) {
    const HWND console = op.Console();
    ASSERT_NE(console, nullptr);
    RECT window{};
    ::GetWindowRect(console, &window);
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    test::WriteFile(out, std::to_string(dpi) + " " + std::to_string(window.right - window.left) +
                             " " + std::to_string(window.bottom - window.top));

    RECT client;
    ::GetClientRect(console, &client);
    const auto client_rect = [&](HWND control) {
      RECT rect;
      ::GetWindowRect(control, &rect);
      ::MapWindowPoints(nullptr, console, reinterpret_cast<POINT*>(&rect), 2);
      return rect;
    };
    const auto group_box = [](HWND control) {
      return ClassOf(control) == L"Button" &&
             (::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
    };
    const int added[] = {IDC_PORT_SETTINGS_LINK, IDC_ABOUT_LINK,    IDC_PREVIEW_FIGURES,
                         IDC_PROGRESS_BAR,       IDC_PROGRESS_TEXT, IDC_PREVIEW,
                         IDC_PORT_STATE};
    for (const int id : added) {
      SCOPED_TRACE(id);
      const HWND control = op.Control(id);
      ASSERT_NE(control, nullptr);
      const RECT at = client_rect(control);
      EXPECT_GT(at.right - at.left, 0);
      EXPECT_GT(at.bottom - at.top, 0);
      RECT inside;
      EXPECT_TRUE(::IntersectRect(&inside, &at, &client) && ::EqualRect(&inside, &at));
      // The group box frames the port settings' link with the radio buttons.
      for (HWND other = ::GetWindow(console, GW_CHILD); other != nullptr;
           other = ::GetWindow(other, GW_HWNDNEXT)) {
        const RECT other_at = client_rect(other);
        RECT overlap;
        if (other != control && !group_box(other)) {
          EXPECT_FALSE(::IntersectRect(&overlap, &at, &other_at)) << ::GetDlgCtrlID(other);
        }
      }
    }
    // The strip's 16 rows of dots are all in view above the scroll bar.
    RECT strip;
    ::GetClientRect(op.Control(IDC_PREVIEW), &strip);
    EXPECT_GE(strip.bottom, 16 * 3);

    // The account of a character GB2312 lacks keeps its words whole at this
    // scale too.
    op.Type("A€B");
    const HWND figures = op.Control(IDC_PREVIEW_FIGURES);
    WaitFor([&] {
      return Utf8(ControlText(figures)).find("€") != std::string::npos ? console : nullptr;
    });
    ExpectShownBrokenAtClauses(figures,
                               msg::UnmappableCharacter("€", U'\u20ac', 2, msg::Refusing::kSend));
    ExpectWordsUnbroken(ControlText(figures), {"GB2312", "字符"});

    // The port settings' instruction is shown whole at this scale, in lines
    // broken at its clauses, above the first row.
    ::PostMessageW(console, WM_SYSCOMMAND, IDM_PORT_SETTINGS, 0);
    const HWND box = WaitFor([] { return VisibleDialog(Wide(msg::kPortSettingsTitle)); });
    ASSERT_NE(box, nullptr);
    const HWND hint = ::GetDlgItem(box, IDC_PORT_HINT);
    ExpectShownBrokenAtClauses(hint, msg::kPortSettingsHint);
    RECT hint_at, row_at;
    ::GetWindowRect(hint, &hint_at);
    ::GetWindowRect(::GetDlgItem(box, IDC_PORT_COM1), &row_at);
    EXPECT_LE(hint_at.bottom, row_at.top);
    ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    WaitFor([&]() -> HWND { return ::IsWindow(box) ? nullptr : console; });
  });
}

// The window fits a 1366 x 768 screen's work area at 100 %, 125 %, 150 % and
// 200 %, less the taskbar (40 px at 100 %, 50 at 125 %, 60 at 150 % and 80 at
// 200 %): wine's screen here has none. Each scale is the prefix's
// LogPixels, which a process reads as it starts: a child run of this program
// measures the window at each, and the value is put back after.
TEST(WindowSize, FitsTheWorkAreasAtEachScale) {
  HKEY desktop = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, &desktop),
            ERROR_SUCCESS);
  DWORD saved = 0, type = 0, bytes = sizeof saved;
  const bool had_value =
      ::RegQueryValueExW(desktop, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&saved),
                         &bytes) == ERROR_SUCCESS &&
      type == REG_DWORD;
  std::wstring program(MAX_PATH, L'\0');
  program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
  test::TempDir folder;
  struct Scale {
    DWORD dpi;
    int width, height;  // the work area
  };
  for (const Scale& scale : {Scale{96, 1366, 768 - 40}, Scale{120, 1366, 768 - 50},
                             Scale{144, 1366, 768 - 60}, Scale{192, 1366, 768 - 80}}) {
    SCOPED_TRACE(scale.dpi);
    ASSERT_EQ(::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&scale.dpi), sizeof scale.dpi),
              ERROR_SUCCESS);
    const std::filesystem::path measured = folder.path() / ("size-" + std::to_string(scale.dpi));
    ::SetEnvironmentVariableW(L"KORVANE_MEASURE_WINDOW", measured.wstring().c_str());
    std::wstring command = L"\"" + program + L"\" --gtest_filter=WindowSizeChild.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &startup, &child))
        << ::GetLastError();
    EXPECT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    ::GetExitCodeProcess(child.hProcess, &status);
    EXPECT_EQ(status, 0U) << "the child run's layout checks failed";
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    ::SetEnvironmentVariableW(L"KORVANE_MEASURE_WINDOW", nullptr);
    int dpi = 0, width = 0, height = 0;
    std::ifstream(measured) >> dpi >> width >> height;
    EXPECT_EQ(dpi, static_cast<int>(scale.dpi));
    EXPECT_GT(width, 0);
    EXPECT_LE(width, scale.width);
    EXPECT_LE(height, scale.height);
    std::cout << "at " << dpi << " dpi the window is " << width << " x " << height << "\n";
  }
  if (had_value) {
    ::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved),
                     sizeof saved);
  } else {
    ::RegDeleteValueW(desktop, L"LogPixels");
  }
  ::RegCloseKey(desktop);
}

// A static's lines break at clause ends, never inside a clause kept whole
// that fits a line; one too long or too wide for a line breaks at its words'
// edges, between Chinese characters or inside a Latin word only where it
// must; a text too long for the lines there are ends in "…".
TEST(BreakAtClauses, BreaksOnlyWhereTheClausesAllow) {
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HFONT font = ::CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                                   0, 0, 0, L"MS Sans Serif");
  const HGDIOBJ old = ::SelectObject(dc, font);
  const auto extent = [&](const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  const std::string sent = "已发送：21764字节，用时0:02.7";
  const std::string path = "打开C:\\" + std::string(40, 'a') + "失败";
  const struct Case {
    std::string text;
    int width;
    int most_lines;
    const wchar_t* wrapped;  // nullptr: only checked
  } cases[] = {
      {"", 100, 3, L""},
      {sent, extent(Wide(sent)), 3, L"已发送：21764字节，用时0:02.7"},
      {sent, extent(L"已发送：21764字节，"), 3, L"已发送：21764字节，\r\n用时0:02.7"},
      {sent, extent(L"已发送：21764字"), 3, L"已发送：\r\n21764字节，\r\n用时0:02.7"},
      {"还需 0:49", extent(L"还需"), 3, L"还需 \r\n0:49"},
      {"甲\n乙\n", extent(L"甲乙丙"), 3, L"甲\n乙\n"},
      {path, extent(L"aaaaaaaaaaaa"), 0, nullptr},
      {"不是GB2312字符", extent(L"不是GB2312") - 1, 0, L"不是\r\nGB2312\r\n字符"},
      {"好，不是GB2312字符", extent(L"好，不是GB2312") - 1, 0, L"好，不是\r\nGB2312字符"},
      {"字符", extent(L"字符") - 1, 0, L"字\r\n符"},
      {"显示信息第2个字符“€”（U+20AC）不是GB2312字符", extent(L"显示信息第2个字符"), 0, nullptr},
      {"GB2312", extent(L"GB2"), 0, nullptr},
      {sent, extent(L"已发送：21764字节，"), 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    const std::wstring wrapped = BreakAtClauses(dc, c.text, c.width, c.most_lines);
    if (c.wrapped != nullptr) {
      EXPECT_EQ(Utf8(wrapped), Utf8(c.wrapped));
    }
    ExpectBrokenAtClauses(dc, c.text, wrapped, c.width);
    if (c.most_lines > 0) {
      EXPECT_LE(Lines(wrapped).size(), static_cast<std::size_t>(c.most_lines));
    }
  }
  EXPECT_GT(Lines(BreakAtClauses(dc, path, extent(L"aaaaaaaaaaaa"), 0)).size(), 3U);
  EXPECT_EQ(BreakAtClauses(dc, sent, extent(L"已发送：21764字节，"), 1), L"已发送：21764字节…");
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::DeleteDC(dc);
}

// A window taller and wider than the screen's work area opens with its
// caption on screen, at the work area's top left corner; the room a window
// has is the work area's, and no more than a 1366 x 768 screen's less the
// taskbar at its scale.
TEST(WindowPlacement, KeepsTheCaptionOnScreen) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(
      ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT& work = monitor.rcWork;
  const HWND window =
      ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, work.left + 10,
                        work.top + 10, work.right - work.left + 200, work.bottom - work.top + 300,
                        nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  CentreWindow(window, nullptr);
  RECT placed;
  ::GetWindowRect(window, &placed);
  EXPECT_EQ(placed.top, work.top);
  EXPECT_EQ(placed.left, work.left);
  const int work_width = static_cast<int>(work.right - work.left);
  const int work_height = static_cast<int>(work.bottom - work.top);
  const HMONITOR screen = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  for (const auto& [dpi, smallest] :
       {std::pair{96U, 728}, std::pair{120U, 718}, std::pair{144U, 708}, std::pair{192U, 688}}) {
    const SIZE room = WindowRoom(screen, dpi);
    EXPECT_EQ(room.cx, std::min(1366, work_width)) << dpi;
    EXPECT_EQ(room.cy, std::min(smallest, work_height)) << dpi;
  }
  ::DestroyWindow(window);
}

// The window's template, fitted to a screen, differs from the resources'
// only in its font's point size: the largest at which it fits, from the
// template's own down to the least, the base units shrinking with each.
TEST(FittedDialogTemplate, ChangesOnlyThePointSize) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(IDD_KORVANE_DIALOG), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const auto* own = static_cast<const WORD*>(::LockResource(::LoadResource(instance, found)));
  const std::vector<WORD> resource(own, own + ::SizeofResource(instance, found) / 2);
  const auto differences = [&](const std::vector<DWORD>& fitted) {
    std::vector<std::pair<std::size_t, WORD>> changed;
    const auto* words = reinterpret_cast<const WORD*>(fitted.data());
    for (std::size_t i = 0; i < resource.size(); ++i) {
      if (words[i] != resource[i]) changed.emplace_back(i, words[i]);
    }
    return changed;
  };
  for (const UINT dpi : {96U, 192U}) {
    SCOPED_TRACE(dpi);
    std::vector<LONG> heights;
    const std::vector<DWORD> whole =
        FittedDialogTemplate(instance, IDD_KORVANE_DIALOG, dpi, [&](const DialogScale& scale) {
          heights.push_back(scale.base.cy);
          EXPECT_EQ(scale.units.cx, 307);
          EXPECT_GT(scale.frame.cy, 0);
          return true;
        });
    ASSERT_GE(whole.size() * 2, resource.size());
    EXPECT_TRUE(differences(whole).empty());
    EXPECT_EQ(heights.size(), 1U);

    heights.clear();
    const std::vector<DWORD> least =
        FittedDialogTemplate(instance, IDD_KORVANE_DIALOG, dpi, [&](const DialogScale& scale) {
          heights.push_back(scale.base.cy);
          return false;
        });
    const auto changed = differences(least);
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_EQ(changed[0].second, LEAST_DIALOG_POINTS);
    EXPECT_EQ(resource[changed[0].first], 12);
    EXPECT_EQ(heights.size(), static_cast<std::size_t>(12 - LEAST_DIALOG_POINTS));
    EXPECT_TRUE(std::is_sorted(heights.rbegin(), heights.rend())) << heights.front();
    EXPECT_LT(heights.back(), heights.front());

    // The largest that fits: the first whose base height is no more than the
    // middle one tried.
    const LONG middle = heights[heights.size() / 2];
    const auto first_fit = static_cast<WORD>(
        std::find_if(heights.begin(), heights.end(), [&](LONG h) { return h <= middle; }) -
        heights.begin());
    const std::vector<DWORD> fitted =
        FittedDialogTemplate(instance, IDD_KORVANE_DIALOG, dpi,
                             [&](const DialogScale& scale) { return scale.base.cy <= middle; });
    const auto fitted_changed = differences(fitted);
    if (first_fit == 0) {
      EXPECT_TRUE(fitted_changed.empty());
    } else {
      ASSERT_EQ(fitted_changed.size(), 1U);
      EXPECT_EQ(fitted_changed[0].second, 12 - first_fit);
    }
  }
}

// The record names the project's version, the one the packages are named for.
TEST(VersionRecord, IsTheProjectVersionInChinesePrcUnicode) {
  constexpr std::array<DWORD, 4> version{KORVANE_VERSION_PARTS};
  std::wstring program(MAX_PATH, L'\0');
  program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
  DWORD ignored = 0;
  std::vector<char> record(::GetFileVersionInfoSizeW(program.c_str(), &ignored));
  ASSERT_FALSE(record.empty());
  ASSERT_TRUE(
      ::GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(record.size()), record.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  EXPECT_EQ(fixed->dwFileVersionMS, version[0] << 16 | version[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, version[2] << 16 | version[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &size));
  ASSERT_GE(size, 4U);
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 1200);
}

}  // namespace
}  // namespace korvane
