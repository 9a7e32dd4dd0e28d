/*
 * Builds a message box as a dialog template in memory and runs it modally. ShowMessageBox writes
 * the header and items through Template, with every position and size zero, and passes a stack Box
 * as the init parameter. BoxProc keeps the Box in DWLP_USER. On WM_INITDIALOG, once the dialog has
 * its font, Lay measures the text, buttons and caption, then places each item and sizes the frame.
 * The Box outlives the modal loop that reads it because ShowMessageBox waits for that loop to end.
 */
#include "message_box.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "control_text.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "window_placement.h"

namespace korvane {

using win32::Utf8;
using win32::Wide;

namespace {

constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0x0014;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// The console window's own template font (res/korvane.rc): the boxes speak
// in the window's voice, with or without the window.
constexpr WORD kFontPoints = 12;
constexpr std::wstring_view kFontFace = L"MS Sans Serif";

// A dialog template in memory, as DialogBoxIndirectParamW reads it: words,
// with every item on a DWORD boundary.
class Template {
 public:
  // The low word goes first, so the pair reads back as one little-endian DWORD.
  void Dword(DWORD value) {
    m_words.push_back(LOWORD(value));
    m_words.push_back(HIWORD(value));
  }
  void Word(WORD value) { m_words.push_back(value); }
  // Template strings are zero-terminated UTF-16; an empty view writes only the terminator, which
  // reads as no text.
  void Text(std::wstring_view text) {
    m_words.insert(m_words.end(), text.begin(), text.end());
    m_words.push_back(0);
  }
  // Alignment is counted in words: an odd count gets one zero word of padding.
  void Align() {
    if (m_words.size() % 2 != 0) m_words.push_back(0);
  }
  // An item placed later, when the box knows its font: only its kind here.
  void Item(DWORD style, int id, WORD item_class, std::wstring_view text) {
    // Each item header must start on a DWORD boundary, hence the padding before it.
    Align();
    Dword(WS_CHILD | WS_VISIBLE | style);
    Dword(0);
    for (int i = 0; i < 4; ++i) Word(0);  // x, y, cx, cy
    Word(static_cast<WORD>(id));
    // 0xFFFF before the class word marks it as a predefined class ordinal rather than a class-name
    // string.
    Word(0xFFFF);
    Word(item_class);
    Text(text);
    Word(0);  // no creation data
  }
  // The pointer holds only while this Template lives and gets no more words, since push_back may
  // reallocate.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

 private:
  std::vector<WORD> m_words;
};

struct Box {
  std::wstring text;
  std::wstring caption;
  HWND owner;
  bool question;
  bool icon;
};

struct Size {
  int width;
  int height;
};

// DT_CALCRECT measures without drawing: the rectangle starts most_width wide and zero tall, and
// DrawTextW sets its extent to what the text needs.
Size TextSize(HDC dc, HFONT font, const std::wstring& text, int most_width, UINT format) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  RECT rect{0, 0, most_width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | format);
  ::SelectObject(dc, old);
  return {static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

constexpr UINT kTextFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX;

// Places the items for the box's text, its caption and its font, and the box
// over its owner.
void Lay(HWND window, const Box& box) {
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
  // MapDialogRect turns these dialog units into pixels for the box's font, so margins and buttons
  // grow with the text.
  RECT units{7, 7, 50, 14};  // margin across, margin down, a button's width and height
  ::MapDialogRect(window, &units);
  RECT gap_units{4, 4, 0, 0};
  ::MapDialogRect(window, &gap_units);
  const int margin_x = units.left, margin_y = units.top, gap = gap_units.left;

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(
      ::MonitorFromWindow(box.owner != nullptr ? box.owner : window, MONITOR_DEFAULTTONEAREST),
      &monitor);
  const int work_width = static_cast<int>(monitor.rcWork.right - monitor.rcWork.left);

  const HDC dc = ::GetDC(window);
  const int icon_size = box.icon ? ::GetSystemMetrics(SM_CXICON) : 0;
  const int icon_room = box.icon ? icon_size + 2 * gap : 0;
  // Its lines broken at clauses, where the box's own wrapping would break a
  // line between any two Chinese characters.
  const int most_width = std::max(work_width * 2 / 3 - icon_room, 100);
  const HGDIOBJ old_font = ::SelectObject(dc, font);
  const std::wstring shown = BreakAtClauses(dc, Utf8(box.text), most_width, 0);
  ::SelectObject(dc, old_font);
  ::SetDlgItemTextW(window, kTextId, shown.c_str());
  const Size text = TextSize(dc, font, shown, most_width, kTextFormat);
  std::vector<int> buttons = box.question ? std::vector<int>{IDYES, IDNO} : std::vector<int>{IDOK};
  // Each button starts at the 50-unit width and widens to its label plus a gap on each side; every
  // button takes the widest width found.
  int button_width = static_cast<int>(units.right);
  for (const int id : buttons) {
    const HWND button = ::GetDlgItem(window, id);
    wchar_t label[64] = {};
    ::GetWindowTextW(button, label, static_cast<int>(std::size(label)));
    button_width =
        std::max(button_width, TextSize(dc, font, label, 1000, DT_SINGLELINE).width + 2 * gap);
  }
  // The caption in the system's caption font, beside the close box.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  int caption_width = 0;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    const HFONT caption_font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
    // The two caption-button widths leave room for the close box, so a short box does not cut its
    // caption.
    caption_width = TextSize(dc, caption_font, box.caption, 10000, DT_SINGLELINE).width +
                    2 * metrics.iCaptionWidth + 2 * margin_x;
    ::DeleteObject(caption_font);
  }
  ::ReleaseDC(window, dc);

  const int count = static_cast<int>(buttons.size());
  const int button_height = static_cast<int>(units.bottom);
  const int row_width = count * button_width + (count - 1) * gap;
  // The client is as wide as the widest of three things: icon and text, the button row, or the
  // caption.
  const int width =
      std::max({2 * margin_x + icon_room + text.width, 2 * margin_x + row_width, caption_width});
  const int body = std::max(icon_size, text.height);
  const int height = margin_y + body + margin_y + button_height + margin_y;

  const auto place = [&](int id, int x, int y, int w, int h) {
    ::SetWindowPos(::GetDlgItem(window, id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  if (box.icon) place(kIconId, margin_x, margin_y + (body - icon_size) / 2, icon_size, icon_size);
  place(kTextId, margin_x + icon_room, margin_y + (body - text.height) / 2, text.width,
        text.height);
  // The row is centred: with width 300, two 75-pixel buttons and a 6-pixel gap, row_width is 156
  // and the first button starts at 72.
  for (int i = 0, x = (width - row_width) / 2; i < count; ++i, x += button_width + gap) {
    place(buttons[static_cast<std::size_t>(i)], x, height - margin_y - button_height, button_width,
          button_height);
  }

  // The sizes so far are client sizes; AdjustWindowRectEx adds the frame and caption for the
  // window's styles.
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)));
  ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CentreWindow(window, box.owner);
}

INT_PTR CALLBACK BoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The Box is stored so that WM_COMMAND can tell whether this box is a question.
      const auto& box = *reinterpret_cast<const Box*>(lparam);
      ::SetWindowLongPtrW(window, DWLP_USER, lparam);
      ::SetWindowTextW(window, box.caption.c_str());
      if (box.icon) {
        ::SendDlgItemMessageW(window, kIconId, STM_SETICON,
                              reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_EXCLAMATION)), 0);
      }
      Lay(window, box);
      const int first = box.question ? IDYES : IDOK;
      ::SendMessageW(window, DM_SETDEFID, static_cast<WPARAM>(first), 0);
      ::SetFocus(::GetDlgItem(window, first));
      // FALSE because the focus was set here; TRUE would let the dialog move it to its first tab
      // stop.
      return FALSE;
    }
    case WM_COMMAND: {
      const auto* box = reinterpret_cast<const Box*>(::GetWindowLongPtrW(window, DWLP_USER));
      const int id = LOWORD(wparam);
      if (id == IDOK || id == IDYES || id == IDNO) {
        ::EndDialog(window, id);
        return TRUE;
      }
      // IDCANCEL comes from Esc or the close box, which have no button of their own. It ends the
      // box with IDNO for a question, else IDOK.
      if (id == IDCANCEL && box != nullptr) {
        ::EndDialog(window, box->question ? IDNO : IDOK);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  const Box box{text, caption, owner, (type & MB_TYPEMASK) == MB_YESNO,
                (type & MB_ICONMASK) == MB_ICONEXCLAMATION};
  Template dialog;
  const bool question = box.question;
  // This count must match the Item calls below: the icon if any, the text, and one or two buttons.
  const WORD items = static_cast<WORD>((box.icon ? 1 : 0) + 1 + (question ? 2 : 1));
  dialog.Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  dialog.Dword(0);
  dialog.Word(items);
  for (int i = 0; i < 4; ++i) dialog.Word(0);  // x, y, cx, cy: laid out once it has its font
  dialog.Word(0);                              // no menu
  dialog.Word(0);                              // the dialog's own class
  dialog.Text(L"");                            // the caption, set at the start
  dialog.Word(kFontPoints);
  dialog.Text(kFontFace);
  if (box.icon) dialog.Item(SS_ICON, kIconId, kStaticClass, L"");
  dialog.Item(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kTextId, kStaticClass, L"");
  if (question) {
    dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDYES, kButtonClass,
                Wide(msg::kYesButton));
    dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, IDNO, kButtonClass, Wide(msg::kNoButton));
  } else {
    dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, kButtonClass, Wide(msg::kOkButton));
  }
  // The beep sounds before the box opens, matching the exclamation icon.
  if (box.icon) ::MessageBeep(MB_ICONEXCLAMATION);
  const INT_PTR answer = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Get(), owner,
                                                   BoxProc, reinterpret_cast<LPARAM>(&box));
  // DialogBoxIndirectParamW gives 0 or -1 when the dialog cannot run; both fall back to the answer
  // Esc would give.
  return answer <= 0 ? (question ? IDNO : IDOK) : static_cast<int>(answer);
}

}  // namespace korvane
